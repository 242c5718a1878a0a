// The 33 functions of the two digest modules. Each is one instance of a
// template over its hash and output form, so a call decides nothing by
// its name.

#include "common/base64.h"
#include "runtime/platform/hashes.h"
#include "runtime/platform/openssl_library.h"
#include "runtime/stdlib/digest/digest_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::digest {

namespace {

using platform::hash_bytes;
using platform::HashId;
using platform::hmac_bytes;

// A template argument of the functions below, so each table row fixes its output form at compile
// time.
enum class Form : uint8_t { raw, hex, b64 };

// Writes the high four bits first, so byte 0x1f becomes "1f". The loop variable is unsigned
// because a negative char would shift to a negative index into kDigits.
std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

// Raw output stays a BinaryString, while the two text forms are Strings. A 16-byte MD5 digest
// gives 32 hexadecimal digits or 22 base64 characters, the final false leaving off the two "=" of
// padding.
Value in_form(std::string bytes, Form form) {
    switch (form) {
    case Form::raw: return Value::binary(std::move(bytes));
    case Form::hex: return Value::string(to_hex(bytes));
    case Form::b64:
        return Value::string(base64::encode_bytes(bytes, base64::Alphabet::Standard, false));
    }
    return Value();
}

// The bytes of argument `index`, or the TypeException naming the function
// (`what` is "BinaryString" or "BinaryString key").
Result<std::string_view> bytes_argument(NativeCall& call, size_t index, std::string_view what) {
    const Positional& arguments = call.positional();
    // A missing argument is reported as Null rather than read past the end of the list.
    if (index >= arguments.size())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects {}, got Null", call.name, what));
    const Value& value = arguments[index];
    // A String is refused too, not converted: the caller must choose the bytes to hash.
    if (!value.is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{} expects {}, got {}", call.name, what, value.type_name()));
    // The view owns nothing, so it must be used while the call's arguments are alive.
    return value.text();
}

template <HashId Hash, Form Shape>
Result<Value> digest_function(NativeCall& call) {
    // Comes before the argument check, so when libcrypto cannot be bound that error is returned
    // even for a bad argument.
    TRY(platform::require_libcrypto());
    std::string_view data = TRY(bytes_argument(call, 0, "BinaryString"));
    return in_form(hash_bytes(Hash, data), Shape);
}

template <HashId Hash, Form Shape>
Result<Value> hmac_function(NativeCall& call) {
    TRY(platform::require_libcrypto());
    std::string_view message = TRY(bytes_argument(call, 0, "BinaryString"));
    std::string_view key = TRY(bytes_argument(call, 1, "BinaryString key"));
    // Scripts pass the message first and the key second, but hmac_bytes takes the key first. Both
    // are string views, so swapping them would still compile and give a wrong result.
    return in_form(hmac_bytes(Hash, key, message), Shape);
}

// Expands one name into three rows by joining string literals: sha256 gives "sha256", "sha256_hex"
// and "sha256_b64". There is no trailing comma, so the tables put one between uses.
#define TEVO_DIGEST_ROWS(name, hash)                                                               \
    {#name, digest_function<HashId::hash, Form::raw>},                                             \
        {#name "_hex", digest_function<HashId::hash, Form::hex>}, {                                \
#name "_b64", digest_function < HashId::hash, Form::b64>                                   \
    }
// The name carries its own "hmac_" prefix and the hash is given apart from it, as in hmac_sha1
// with sha1.
#define TEVO_HMAC_ROWS(name, hash)                                                                 \
    {#name, hmac_function<HashId::hash, Form::raw>},                                               \
        {#name "_hex", hmac_function<HashId::hash, Form::hex>}, {                                  \
#name "_b64", hmac_function < HashId::hash, Form::b64>                                     \
    }

constexpr FunctionRow kMd5Functions[] = {TEVO_DIGEST_ROWS(md5, md5)};
// Ten uses of three rows each make 30 functions, which with the three of MD5 gives the 33 of the
// two modules.
constexpr FunctionRow kShaFunctions[] = {
    TEVO_DIGEST_ROWS(sha1, sha1),        TEVO_DIGEST_ROWS(sha224, sha224),
    TEVO_DIGEST_ROWS(sha256, sha256),    TEVO_DIGEST_ROWS(sha384, sha384),
    TEVO_DIGEST_ROWS(sha512, sha512),    TEVO_HMAC_ROWS(hmac_sha1, sha1),
    TEVO_HMAC_ROWS(hmac_sha224, sha224), TEVO_HMAC_ROWS(hmac_sha256, sha256),
    TEVO_HMAC_ROWS(hmac_sha384, sha384), TEVO_HMAC_ROWS(hmac_sha512, sha512),
};

#undef TEVO_DIGEST_ROWS
#undef TEVO_HMAC_ROWS

constexpr ImportPath kPaths[] = {
    {.path = "std/digest/md5", .functions = kMd5Functions},
    {.path = "std/digest/sha", .functions = kShaFunctions},
};

} // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::digest
