#pragma once

// Script values into CSV text: fields quoted when they must be, rows of
// Arrays or Dicts in a column order, whole tables with a header line.
// Lines always end in one line feed.

#include "common/result.h"
#include "runtime/stdlib/csv/csv_config.h"

#include <span>
#include <string>
#include <vector>

namespace tevo::stdlib::csv {

// The dialect's characters, encoded once for a run of lines.
class LineFormat {
public:
    explicit LineFormat(const CsvConfig& config);

    // One field's text, quoted when it holds the separator, the quote
    // character or a line break.
    void field(const Value& value, std::string& out) const;
    // The fields joined by the separator, then a line feed.
    void line(const std::vector<Value>& values, std::string& out) const;

private:
    void quoted(std::string_view text, std::string& out) const;

    std::string m_sep;
    std::string m_quote;
    std::string m_comment;
    bool m_skip_empty_rows;
};

std::string encode_row_text(const CsvConfig& config, const std::vector<Value>& values);

// The dialect's columns; else the sorted keys of the first Dict row.
std::vector<std::string> detect_columns(const CsvConfig& config, std::span<const Value> rows);

// An Array row's elements; a Dict row's values in column order (Null for
// a missing key); any other row "TypeException: CSV row expects Array or
// Dict, got {}".
Result<std::vector<Value>> row_to_values_with_columns(const Value& row,
                                                      const std::vector<std::string>& columns);
// The same with the columns detected from this row alone.
Result<std::vector<Value>> row_to_values(const CsvConfig& config, const Value& row);

// A whole table (an Array of rows), with a header line when the dialect
// asks for one.
Result<std::string> encode_rows(const CsvConfig& config, const Value& rows);

} // namespace tevo::stdlib::csv
