// The rows of std/string/encode: its two functions and the encoding names. Argument
// counts fail as runtime errors, argument kinds and bad data as thrown
// texts.

#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/string_encode/codecs.h"
#include "runtime/stdlib/string_encode/string_encode_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::string_encode {

namespace {

// What differs between the two directions.
struct Direction {
    std::string_view name; // "encode" or "decode"
    // The full message for a wrong number of arguments, though the encoding name may be left out.
    std::string_view count_error;
    // The kind the first argument must have; input_name is the same kind as worded in the error.
    Kind input;
    std::string_view input_name;
};

constexpr Direction kEncode{"encode", "encode expects a String and an encoding name", Kind::String,
                            "String"};
constexpr Direction kDecode{"decode", "decode expects a BinaryString and an encoding name",
                            Kind::BinaryString, "BinaryString"};

// Shared checks of both directions. The count comes first, since the kind checks index into the
// arguments.
Result<Codec> checked_codec(const Direction& direction, const Positional& arguments) {
    TRY(expect_count_worded(arguments.size(), 1, 2,
                            [&] { return std::string(direction.count_error); }));
    if (!arguments[0].is(direction.input))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects {}, got {}", direction.name,
                                              direction.input_name, arguments[0].type_name()));
    // Without an encoding name both directions use UTF-8.
    if (arguments.size() == 1)
        return Codec::Utf8;
    if (!arguments[1].is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} encoding name must be String, got {}",
                                              direction.name, arguments[1].type_name()));
    // An unknown name fails inside codec_for, with its own text.
    return codec_for(arguments[1].text());
}

Result<Value> encode(NativeCall& call) {
    const Positional& arguments = call.positional();
    Codec codec = TRY(checked_codec(kEncode, arguments));
    // checked_codec has already established that the first argument is a String, so its text can
    // be read directly.
    return Value::binary(TRY(encode_text(arguments[0].text(), codec)));
}

Result<Value> decode(NativeCall& call) {
    const Positional& arguments = call.positional();
    Codec codec = TRY(checked_codec(kDecode, arguments));
    // text() of a BinaryString gives its bytes here; the decoder checks them before they become a
    // String.
    return Value::string(TRY(decode_bytes(arguments[0].text(), codec)));
}

// `exported_as` is the name without the module's prefix that `name` carries.
constexpr FunctionRow kFunctions[] = {
    {.name = "string_encode__encode", .entry = encode, .exported_as = "encode"},
    {.name = "string_encode__decode", .entry = decode, .exported_as = "decode"},
};

// Makes one argument-free function per constant, which is the form the value rows store. The
// parameter is a reference, so the texts must be named objects with static storage and not
// literals.
template <const std::string_view& Text>
Value text() {
    return Value::string(Text);
}

// Each of these spellings has a row in the codec name table, so a constant passed as the second
// argument is accepted by codec_for. They must stay in step with that table.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kUtf16 = "UTF-16";
constexpr std::string_view kUtf32 = "UTF-32";
constexpr std::string_view kLatin = "ISO-8859-1";

constexpr ValueRow kValues[] = {
    {"ENCODING_UTF8", text<kUtf8>},
    {"ENCODING_UTF16", text<kUtf16>},
    {"ENCODING_UTF32", text<kUtf32>},
    {"ENCODING_LATIN", text<kLatin>},
};

constexpr ImportPath kPaths[] = {
    {.path = "std/string/encode", .functions = kFunctions, .values = kValues}};

} // namespace

// The span refers to a static table, so it stays valid for the whole run.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::string_encode
