// The JSON reader on any input, and the round trip of what it reads:
// written and read again, a value gives the same text.

#include "common/utf8.h"
#include "runtime/stdlib/json/json_text.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!utf8::is_valid(text)) // the reader takes text, which is UTF-8
        return 0;
    for (bool pairlists : {false, true}) {
        Result<Value> first = stdlib::json::parse_json_text(text, pairlists);
        if (first.is_error())
            continue;
        for (bool pretty : {false, true}) {
            Result<std::string> written =
                stdlib::json::encode_json_value(first.value(), pretty, true, 0);
            if (written.is_error()) {
                // Numbers too large to read become infinities, which have
                // no JSON form.
                if (written.error().message() !=
                    "encode failed: NaN and infinity have no JSON form")
                    abort();
                break;
            }
            Result<Value> second = stdlib::json::parse_json_text(written.value(), pairlists);
            if (second.is_error())
                abort();
            Result<std::string> rewritten =
                stdlib::json::encode_json_value(second.value(), pretty, true, 0);
            if (rewritten.is_error() || rewritten.value() != written.value())
                abort();
        }
    }
    return 0;
}
