// The CSV reader on any input under a few dialects, and the round trip of
// what it reads: rows written under the same dialect read back the same.

#include "common/utf8.h"
#include "runtime/stdlib/csv/csv_decode.h"
#include "runtime/stdlib/csv/csv_encode.h"
#include "runtime/value/records.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::csv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the dialect; the rest is the text.
    uint8_t pick = data[0];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!utf8::is_valid(text))
        return 0;
    CsvConfig config;
    config.sep_char = (pick & 1) ? U';' : U',';
    config.quote_char = (pick & 2) ? U'\'' : U'"';
    if (pick & 4)
        config.comment_char = U'#';
    config.skip_empty_rows = (pick & 8) != 0;
    config.headers = (pick & 16) != 0;
    config.skip_lines = (pick >> 5) & 1;

    DecodedCsv decoded = decode_internal(config, text);
    Result<Value> report = decode_text(config, text, true);
    if (report.is_error())
        abort();
    // Header rows and skipped lines are not written back; no rows at all
    // write the empty text, which reads as one empty field.
    if (config.headers || config.skip_lines > 0 || decoded.rows.empty())
        return 0;
    Value rows = make_array(Kind::Array, ArrayItems(std::span<const Value>(decoded.rows)));
    Result<std::string> written = encode_rows(config, rows);
    if (written.is_error())
        abort();
    DecodedCsv again = decode_internal(config, written.value());
    if (again.error || again.rows.size() != decoded.rows.size())
        abort();
    for (size_t i = 0; i < again.rows.size(); ++i) {
        const ArrayItems& read = array_items(again.rows[i]);
        const ArrayItems& first = array_items(decoded.rows[i]);
        if (read.size() != first.size())
            abort();
        for (size_t field = 0; field < read.size(); ++field)
            if (read[field].text() != first[field].text())
                abort();
    }
    return 0;
}
