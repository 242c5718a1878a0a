// KeyDerivation: HKDF over HMAC-SHA256 (RFC 5869).

#include "runtime/platform/hashes.h"
#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/secrets.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

constexpr std::string_view kLabel = "KeyDerivation.hkdf_sha256";
constexpr size_t kHashLength = 32;
// The block counter is a single byte that starts at 1, which allows 255 blocks of 32 bytes, 8160
// in all.
constexpr size_t kMaxLength = 255 * kHashLength;

// An optional BinaryString argument: absent and Null read as empty.
Result<std::string_view> optional_bytes(const Value* value, std::string_view expected) {
    if (!given(value))
        return std::string_view();
    return binary_arg(value, kLabel, expected);
}

} // namespace

Result<Value> hkdf_sha256(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 2, 4));
    std::string_view ikm = TRY(binary_arg(argument(arguments, 0), kLabel, "BinaryString"));
    const Value* length_value = argument(arguments, 1);
    // The kind is tested before the number is read. NaN fails the trunc comparison because it is
    // unequal to itself, and infinity fails the upper bound, so the cast below sees only whole
    // numbers from 0 to 8160.
    if (!length_value->is_number() ||
        std::trunc(length_value->as_number()) != length_value->as_number() ||
        length_value->as_number() < 0 ||
        length_value->as_number() > static_cast<double>(kMaxLength))
        return TevoCoreError::thrown(
            fmt::format("{} expects length between 0 and {}", kLabel, kMaxLength));
    size_t length = static_cast<size_t>(length_value->as_number());
    std::string_view salt = TRY(optional_bytes(argument(arguments, 2), "BinaryString salt"));
    std::string_view info = TRY(optional_bytes(argument(arguments, 3), "BinaryString info"));
    // This comes after the salt and info checks, so an argument of the wrong type fails even when
    // no bytes are wanted.
    if (length == 0)
        return secret_value({});

    using platform::HashId;
    // The extract step: the salt is the HMAC key and the input key material is the message, so the
    // argument order matters.
    SecretBuffer prk(platform::hmac_sha256_bytes(salt, ikm));
    platform::HmacKey expand = platform::hmac_key(HashId::sha256, prk.view());
    // Each round writes a full 32 bytes, so the buffer has one spare block. For length 40 it holds
    // 72; two rounds write 64 and the truncation keeps 40.
    SecretBuffer output(length + kHashLength);
    SecretBuffer block_input(kHashLength + info.size() + 1);
    size_t written = 0;
    // At the maximum length the last round uses counter 255, and the loop ends before a wrapped
    // counter could be used.
    for (unsigned char counter = 1; written < length; ++counter) {
        // T(n) = HMAC(PRK, T(n-1) | info | n), with T(0) empty.
        size_t previous = written ? kHashLength : 0;
        unsigned char* input = block_input.data();
        // The previous block is read straight from the output, just before the write position; in
        // the first round the count is 0 and nothing is copied.
        std::copy_n(output.data() + written - previous, previous, input);
        std::copy(info.begin(), info.end(), input + previous);
        input[previous + info.size()] = counter;
        platform::hmac_finish(expand, block_input.view().substr(0, previous + info.size() + 1),
                              output.data() + written);
        written += kHashLength;
    }
    output.truncate(length);
    return secret_value(output.view());
}

} // namespace tevo::stdlib::secure
