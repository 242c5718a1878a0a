// Times the JSON and YAML codecs on one document: `codec_speed json FILE`
// or `codec_speed yaml FILE` reads the file, then parses it and writes the
// value back several times, and prints the best rates in MB of the
// document per second ("parse 123.4" and "emit 234.5").

#include "best_seconds.h"
#include "runtime/stdlib/json/json_text.h"
#include "runtime/stdlib/yaml/yaml_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace tevo;

namespace {

constexpr int kRounds = 5;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: codec_speed json|yaml FILE\n");
        return 2;
    }
    std::string_view format = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool json = format == "json";
    auto parse = [&] {
        return json ? stdlib::json::parse_json_text(text, false) : stdlib::yaml::decode_yaml(text);
    };
    Result<Value> value = parse();
    if (value.is_error()) {
        std::fprintf(stderr, "codec_speed: %s\n", value.error().message().c_str());
        return 1;
    }
    double parse_seconds = best_seconds(kRounds, [&] { (void)parse(); });
    double emit_seconds = best_seconds(kRounds, [&] {
        if (json)
            (void)stdlib::json::encode_json_value(value.value(), false, false, 0);
        else
            (void)stdlib::yaml::encode_yaml(value.value(), false);
    });
    double megabytes = static_cast<double>(text.size()) / 1e6;
    std::printf("parse %.1f\nemit %.1f\n", megabytes / parse_seconds, megabytes / emit_seconds);
    return 0;
}
