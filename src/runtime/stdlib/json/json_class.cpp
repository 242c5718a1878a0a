/*
 * Binds the JSON reader and writer to the import path std/data/json. JsonCodec bundles what the
 * CodecClass template is given: a name, the option fields, and functions that read options from a
 * table and encode or decode with them. The reader is also offered as a JsonService, which goes
 * into the same import path through kProvided.
 */
#include "runtime/stdlib/json/json_library.h"
#include "runtime/stdlib/json/json_text.h"
#include "runtime/stdlib/sdk/codec_class.h"
#include "runtime/stdlib/sdk/services.h"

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
    // Writing starts at indent 0. The pairlists option plays no part here, just as pretty and
    // canonical play none in decode.
    static Result<std::string> encode(const Value& value, const Options& options) {
        return encode_json_value(value, options.pretty, options.canonical, 0);
    }
    static Result<Value> decode(std::string_view text, const Options& options) {
        return parse_json_text(text, options.pairlists);
    }
};

// What other modules decode (the HTTP client's response bodies): objects
// as Dicts.
Result<Value> decode_to_dicts(std::string_view text) {
    return parse_json_text(text, false);
}

constexpr JsonService kJsonService{.decode = decode_to_dicts};
constexpr Services kProvided{.json = &kJsonService};

} // namespace

constexpr ImportPath kPaths[] = {CodecClass<JsonCodec>::import_path("std/data/json", &kProvided)};

// The span stays valid for the whole run, since kPaths has static storage.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::json
