// The YAML reader on any input, and the round trip of what it reads:
// written and read again, a value gives the same text.

#include "runtime/stdlib/yaml/yaml_text.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<Value> first = stdlib::yaml::decode_yaml(text);
    if (first.is_error())
        return 0;
    for (bool pretty : {false, true}) {
        Result<std::string> written = stdlib::yaml::encode_yaml(first.value(), pretty);
        if (written.is_error())
            abort();
        Result<Value> second = stdlib::yaml::decode_yaml(written.value());
        if (second.is_error())
            abort();
        Result<std::string> rewritten = stdlib::yaml::encode_yaml(second.value(), pretty);
        if (rewritten.is_error() || rewritten.value() != written.value())
            abort();
    }
    return 0;
}
