#include "runtime/stdlib/json/json_library.h"

#include "runtime/stdlib/sdk/codec_class.h"
#include "runtime/stdlib/json/json_text.h"

namespace tevo::stdlib::json {

namespace {

struct JsonCodec {
    static constexpr std::string_view kName = "JSON";
    static constexpr NativeFieldDecl kFields[] = {
        {"pretty", "Boolean"}, {"canonical", "Boolean"}, {"pairlists", "Boolean"}};
    static constexpr std::string_view kMissingState = "internal error: JSON object missing config";

    struct Options {
        bool pretty;
        bool canonical;
        bool pairlists;
    };

    static Options read_options(const Value& table) {
        return {option(table, "pretty"), option(table, "canonical"), option(table, "pairlists")};
    }
    static Result<std::string> encode(const Value& value, const Options& options) {
        return encode_json_value(value, options.pretty, options.canonical, 0);
    }
    static Result<Value> decode(std::string_view text, const Options& options) {
        return parse_json_text(text, options.pairlists);
    }
};

} // namespace

constexpr ImportPath kPaths[] = {CodecClass<JsonCodec>::import_path("std/data/json")};

std::span<const ImportPath> import_paths() { return kPaths; }

} // namespace tevo::stdlib::json
