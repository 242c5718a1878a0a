// The export table of std/string/base64 and its four functions.

#include "runtime/stdlib/base64/base64.h"
#include "runtime/stdlib/base64/base64_library.h"

namespace tevo::stdlib::base64 {

namespace {

Result<Value> encode_standard(NativeCall& call) {
    return encode(call.positional(), Alphabet::Standard, true);
}

Result<Value> encode_urlsafe(NativeCall& call) {
    return encode(call.positional(), Alphabet::UrlSafe, false);
}

Result<Value> decode_standard(NativeCall& call) {
    return decode(call.positional(), Alphabet::Standard);
}

Result<Value> decode_urlsafe(NativeCall& call) {
    return decode(call.positional(), Alphabet::UrlSafe);
}

constexpr NativeFunctionRow kFunctions[] = {
    {"encode", encode_standard},
    {"decode", decode_standard},
    {"encode_urlsafe", encode_urlsafe},
    {"decode_urlsafe", decode_urlsafe},
};

ExportTable exports(std::string_view) {
    ExportTable table;
    export_rows(table, kFunctions);
    return table;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_in_rows<kFunctions>,
};

} // namespace tevo::stdlib::base64
