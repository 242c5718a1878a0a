// The two functions of std/string/encode and its export table. Argument
// counts fail as runtime errors, argument kinds and bad data as thrown
// texts.

#include "runtime/stdlib/string_encode/codecs.h"
#include "runtime/stdlib/string_encode/string_encode_library.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::string_encode {

namespace {

// What differs between the two directions.
struct Direction {
    std::string_view name;      // "encode" or "decode"
    std::string_view count_error;
    Kind input;
    std::string_view input_name;
};

constexpr Direction kEncode{"encode", "encode expects a String and an encoding name",
                            Kind::String, "String"};
constexpr Direction kDecode{"decode", "decode expects a BinaryString and an encoding name",
                            Kind::BinaryString, "BinaryString"};

Result<Codec> checked_codec(const Direction& direction, const Positional& arguments) {
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime(std::string(direction.count_error));
    if (!arguments[0].is(direction.input))
        return TevoCoreError::thrown(fmt::format("TypeException: {} expects {}, got {}",
                                                 direction.name, direction.input_name,
                                                 arguments[0].type_name()));
    if (arguments.size() == 1)
        return Codec::Utf8;
    if (!arguments[1].is_string())
        return TevoCoreError::thrown(fmt::format("TypeException: {} encoding name must be String, got {}",
                                                 direction.name, arguments[1].type_name()));
    return codec_for(arguments[1].text());
}

Result<Value> encode(NativeCall& call) {
    const Positional& arguments = call.positional();
    Codec codec = TRY(checked_codec(kEncode, arguments));
    return Value::binary(TRY(encode_text(arguments[0].text(), codec)));
}

Result<Value> decode(NativeCall& call) {
    const Positional& arguments = call.positional();
    Codec codec = TRY(checked_codec(kDecode, arguments));
    return Value::string(TRY(decode_bytes(arguments[0].text(), codec)));
}

constexpr NativeFunctionRow kFunctions[] = {
    {"string_encode__encode", encode},
    {"string_encode__decode", decode},
};

ExportTable exports(std::string_view) {
    ExportTable table;
    export_function(table, "encode", "string_encode__encode");
    export_function(table, "decode", "string_encode__decode");
    table.insert_or_assign("ENCODING_UTF8", Value::string("UTF-8"));
    table.insert_or_assign("ENCODING_UTF16", Value::string("UTF-16"));
    table.insert_or_assign("ENCODING_UTF32", Value::string("UTF-32"));
    table.insert_or_assign("ENCODING_LATIN", Value::string("ISO-8859-1"));
    return table;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_in_rows<kFunctions>,
};

} // namespace tevo::stdlib::string_encode
