// SecureRandom: uniform integers, random bytes and URL-safe tokens.

#include "runtime/stdlib/secure/random.h"

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/unpadded_base64.h"

#include <cerrno>
#include <cmath>
#include <fmt/format.h>
#include <sys/random.h>
#include <system_error>

namespace tevo::stdlib::secure {

// Loops because getrandom may return fewer bytes than asked for, or be interrupted by a signal
// before it returns any. A size of zero succeeds without a call. After a failure the buffer may be
// partly filled and must not be used.
Result<void> fill_random(unsigned char* out, size_t size) {
    while (size > 0) {
        ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return TevoCoreError::thrown(
                fmt::format("Secure random failed: {}", std::generic_category().message(errno)));
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return {};
}

Result<std::string> random_string(size_t size) {
    std::string bytes(size, '\0');
    TRY(fill_random(reinterpret_cast<unsigned char*>(bytes.data()), size));
    return bytes;
}

namespace {

// Up to this limit a double holds every integer exactly, so neither the maximum nor the result
// gets rounded.
constexpr double kMaxRandomInt = 9007199254740992.0; // 2^53

} // namespace

// Rejection sampling over 56-bit draws keeps the result exactly uniform.
Result<Value> random_int(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(expect_count("int", arguments.size(), 1));
    const Value* max = argument(arguments, 0);
    // The negated comparison refuses NaN along with zero and negatives. Infinity passes here,
    // since it equals its own truncation, and is stopped by the size check that follows; both must
    // come before the cast to uint64_t.
    if (!max->is_number() || !(max->as_number() > 0) ||
        std::trunc(max->as_number()) != max->as_number())
        return TevoCoreError::thrown("SecureRandom.int expects a positive integer");
    if (max->as_number() > kMaxRandomInt)
        return TevoCoreError::thrown("SecureRandom.int maximum is too large");
    uint64_t n = static_cast<uint64_t>(max->as_number());
    if (n == 1)
        return Value::number(0);
    constexpr uint64_t kSpan = uint64_t{1} << 56;
    // The largest multiple of n within the span. Draws at or above it are thrown away, as they
    // would favour small remainders. On a small scale, a span of 16 with n = 5 gives zone 15: 0 to
    // 14 hit each remainder three times and 15 is redrawn. Since n is at most 2^53, less than one
    // draw in eight is lost.
    const uint64_t zone = kSpan - kSpan % n;
    for (;;) {
        unsigned char draw[7];
        TRY(fill_random(draw, sizeof draw));
        uint64_t r = 0;
        // Joins the seven bytes into one number below 2^56, the first byte highest.
        for (unsigned char byte : draw)
            r = (r << 8) | byte;
        if (r < zone)
            return Value::number(static_cast<double>(r % n));
    }
}

Result<Value> random_bytes(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(expect_count("bytes", arguments.size(), 1));
    size_t length = TRY(random_length(argument(arguments, 0), "SecureRandom.bytes"));
    return Value::binary(TRY(random_string(length)));
}

Result<Value> random_token(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, "SecureRandom.token", 0, 1));
    const Value* given_length = argument(arguments, 0);
    // The length counts random bytes, not characters; the base64 text of the token comes out about
    // a third longer.
    size_t length =
        given(given_length) ? TRY(random_length(given_length, "SecureRandom.token")) : 32;
    std::string bytes = TRY(random_string(length));
    return Value::string(base64_encode(bytes, base64::Alphabet::UrlSafe));
}

} // namespace tevo::stdlib::secure
