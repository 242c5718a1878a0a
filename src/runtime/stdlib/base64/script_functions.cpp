// The script functions of std/string/base64 over the codec of
// common/base64.h.

#include "runtime/stdlib/base64/base64.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::base64 {

namespace {

// The 1, 1 are the least and the greatest count allowed. The URL-safe functions share these
// checks, so their errors also say just "encode" or "decode".
Result<void> expect_one_argument(const Positional& arguments, std::string_view function) {
    return expect_count_worded(arguments.size(), 1, 1, [&] {
        return fmt::format("base64 {} expects exactly one argument", function);
    });
}

} // namespace

// The count is checked before arguments[0] is touched, so an empty call fails cleanly. A wrong
// kind raises a Type exception naming the type it got.
Result<Value> encode(const Positional& arguments, Alphabet alphabet, bool padding) {
    TRY(expect_one_argument(arguments, "encode"));
    if (!arguments[0].is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("encode expects BinaryString, got {}", arguments[0].type_name()));
    return Value::string(encode_bytes(arguments[0].text(), alphabet, padding));
}

// The reverse of encode: text in, BinaryString out. An error from decode_text is passed on by TRY
// unchanged.
Result<Value> decode(const Positional& arguments, Alphabet alphabet) {
    TRY(expect_one_argument(arguments, "decode"));
    if (!arguments[0].is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("decode expects String, got {}", arguments[0].type_name()));
    return Value::binary(TRY(decode_text(arguments[0].text(), alphabet)));
}

} // namespace tevo::stdlib::base64
