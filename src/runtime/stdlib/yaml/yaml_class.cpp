/*
 * Describes YAML to the shared CodecClass template, handing encoding and decoding to the YAML text
 * functions and listing the import path that results.
 */
#include "runtime/stdlib/sdk/codec_class.h"
#include "runtime/stdlib/yaml/yaml_library.h"
#include "runtime/stdlib/yaml/yaml_text.h"

namespace tevo::stdlib::yaml {

namespace {

struct YamlCodec {
    static constexpr std::string_view kName = "YAML";
    // `canonical` is kept but steers nothing: YAML mappings are always
    // written with their keys in order.
    static constexpr NativeFieldDecl kFields[] = {{"pretty", "Boolean"}, {"canonical", "Boolean"}};
    static constexpr std::string_view kMissingState = "YAML internal state missing";

    struct Options {
        bool pretty;
    };

    // Only `pretty` is read from the table, so `canonical` never reaches the encoder.
    static Options read_options(const Value& table) { return {option(table, "pretty")}; }
    static Result<std::string> encode(const Value& value, const Options& options) {
        return encode_yaml(value, options.pretty);
    }
    // The options are taken but ignored, since neither of them affects reading.
    static Result<Value> decode(std::string_view text, const Options&) { return decode_yaml(text); }
};

} // namespace

constexpr ImportPath kPaths[] = {CodecClass<YamlCodec>::import_path("std/data/yaml")};

// The span points into `kPaths`, which has static storage, so it stays valid after the call.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::yaml
