#pragma once

// CSV text into script values: the header list and the rows of a text
// (Arrays of Strings, or Dicts keyed by the header names with the
// dialect's types and defaults applied), the report form that keeps the
// first error, and the guess of a text's separator and header row.

#include "common/result.h"
#include "runtime/stdlib/csv/csv_parser.h"
#include "runtime/value/key_text.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::csv {

struct DecodedCsv {
    std::vector<std::string> headers;
    std::vector<Value> rows; // Arrays of Strings, the header row removed, padded
    std::optional<CsvError> error;
};

DecodedCsv decode_internal(const CsvConfig& config, std::string_view text);

// The rows (Dicts when header names are known, else Arrays); with
// `report` a Dict {rows, errors} that never fails, without it the first
// error's message as a thrown error.
Result<Value> decode_text(const CsvConfig& config, std::string_view text, bool report);

// {"sep_char": "," or a tab, "headers": whether the first line looks like names}
Value sniff_text(std::string_view text);

// A record as a Dict keyed by header names, with the dialect's `types`
// and `defaults`; worked out once per header list, whose keys every row
// shares.
class RowToDict {
public:
    RowToDict(const CsvConfig& config, const std::vector<std::string>& headers);
    Value convert(std::span<const std::string_view> fields) const;

private:
    enum class Type : uint8_t { Text, Integer, Boolean };
    struct Column {
        KeyText name;
        Type type;
    };
    std::vector<Column> m_columns;
    // Whether no two headers share a name: a row's entries are then added
    // without looking for the ones before them.
    bool m_distinct = true;
    std::vector<std::pair<KeyText, Value>> m_defaults; // keys no header has
};

// The error Dict {line, message}.
Value error_dict(const CsvError& error);

} // namespace tevo::stdlib::csv
