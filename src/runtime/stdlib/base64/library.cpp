// The rows of std/string/base64: its four functions.

#include "runtime/stdlib/base64/base64.h"
#include "runtime/stdlib/base64/base64_library.h"

namespace tevo::stdlib::base64 {

namespace {

// The standard alphabet is written with padding, the URL-safe one below without it.
Result<Value> encode_standard(NativeCall& call) {
    return encode(call.positional(), Alphabet::Standard, true);
}

Result<Value> encode_urlsafe(NativeCall& call) {
    return encode(call.positional(), Alphabet::UrlSafe, false);
}

// Neither decoder passes a padding choice; only the alphabet differs between the two.
Result<Value> decode_standard(NativeCall& call) {
    return decode(call.positional(), Alphabet::Standard);
}

Result<Value> decode_urlsafe(NativeCall& call) {
    return decode(call.positional(), Alphabet::UrlSafe);
}

// Pairs each script name with its wrapper; a new function needs a row here to be reachable through
// kPaths.
constexpr FunctionRow kFunctions[] = {
    {"encode", encode_standard},
    {"decode", decode_standard},
    {"encode_urlsafe", encode_urlsafe},
    {"decode_urlsafe", decode_urlsafe},
};

constexpr ImportPath kPaths[] = {{.path = "std/string/base64", .functions = kFunctions}};

} // namespace

// The span stays valid for the whole program, since kPaths has static storage.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::base64
