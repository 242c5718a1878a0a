/*
 * Writes script rows as CSV text. For a table, encode_rows first fixes one column order through
 * detect_columns, then turns each row into a list of values and has a single LineFormat append it
 * to the output as a line. Single rows take the same steps, but with columns detected from that
 * row alone. The LineFormat methods add to the caller's string rather than replacing it, so lines
 * build up in one buffer. A row that is neither an Array nor a Dict ends the work with an error
 * and no text.
 */
#include "runtime/stdlib/csv/csv_encode.h"

#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::csv {

namespace {

// A field's text: a view of a String, else made in `scratch`.
std::string_view field_text(const Value& value, std::string& scratch) {
    // `scratch` must come in empty, as the number case appends to it, and must outlive the
    // returned view, which may point into it. Null gives the same empty text as an empty String.
    switch (value.kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return value.as_boolean() ? "true" : "false";
    case Kind::String: return value.text();
    case Kind::Number: append_number_text(scratch, value.as_number()); return scratch;
    case Kind::BinaryString:
        scratch = utf8::encode(utf8::decode_lossy(value.text()));
        return scratch;
    default: value.render_into(scratch); return scratch;
    }
}

} // namespace

LineFormat::LineFormat(const CsvConfig& config)
    : m_sep(utf8::encode(config.sep_char)), m_quote(utf8::encode(config.quote_char)),
      m_skip_empty_rows(config.skip_empty_rows) {
    // m_comment stays empty when the dialect has no comment character, and line() reads that as
    // "no comments".
    if (config.comment_char)
        m_comment = utf8::encode(*config.comment_char);
}

// Each quote character inside the text is doubled: a"b comes out as "a""b". The search resumes
// after the whole encoded quote, which can be several bytes long.
void LineFormat::quoted(std::string_view text, std::string& out) const {
    out += m_quote;
    for (size_t start = 0;;) {
        size_t found = text.find(m_quote, start);
        out.append(text.substr(start, found == std::string_view::npos ? std::string_view::npos
                                                                      : found - start));
        if (found == std::string_view::npos)
            break;
        out += m_quote;
        out += m_quote;
        start = found + m_quote.size();
    }
    out += m_quote;
}

void LineFormat::field(const Value& value, std::string& out) const {
    std::string scratch;
    std::string_view text = field_text(value, scratch);
    // The separator and quote are sought as encoded strings, since either may take more than one
    // byte. A lone CR forces quotes just as a line feed does.
    bool needs_quotes = text.find(m_sep) != std::string_view::npos ||
                        text.find(m_quote) != std::string_view::npos ||
                        text.find_first_of("\n\r") != std::string_view::npos;
    if (needs_quotes)
        quoted(text, out);
    else
        out += text;
}

void LineFormat::line(const std::vector<Value>& values, std::string& out) const {
    // `out` may already hold earlier lines, so emptiness of this line is judged from its starting
    // length.
    size_t start = out.size();
    for (size_t i = 0; i < values.size(); ++i) {
        // The emptiness test is needed because every text starts with an empty string; without it
        // each first field would be quoted.
        if (i > 0)
            out += m_sep;
        // A line that this dialect would skip when reading is written so
        // that it reads back: a first field that starts like a comment is
        // quoted, and so is the empty line where empty lines are skipped.
        if (i == 0 && !m_comment.empty()) {
            std::string scratch;
            std::string_view text = field_text(values[0], scratch);
            if (text.starts_with(m_comment)) {
                quoted(text, out);
                // The field is already written, so field() must not add it again.
                continue;
            }
        }
        field(values[i], out);
    }
    // True for no values or for one that is empty. Two empty values already wrote a separator, so
    // they need no quotes.
    if (m_skip_empty_rows && out.size() == start) {
        out += m_quote;
        out += m_quote;
    }
    out += '\n';
}

std::string encode_row_text(const CsvConfig& config, const std::vector<Value>& values) {
    std::string out;
    LineFormat(config).line(values, out);
    return out;
}

// Configured columns win. Otherwise only the first Dict counts: for {b, a} followed by {c}, the
// columns are a, b, and c is not written. Rows without any Dict give an empty list.
std::vector<std::string> detect_columns(const CsvConfig& config, std::span<const Value> rows) {
    if (!config.columns.empty())
        return config.columns;
    for (const Value& row : rows)
        if (const Value* dict = dict_of(row)) {
            auto keys = sorted_keys(dict_buffer(*dict));
            return std::vector<std::string>(keys->begin(), keys->end());
        }
    return {};
}

Result<std::vector<Value>> row_to_values_with_columns(const Value& row,
                                                      const std::vector<std::string>& columns) {
    // A row held in a shared cell is judged by the cell's content.
    const Value& target = row.is(Kind::Cell) ? cell_content(row) : row;
    // An Array row ignores `columns`: it is neither padded nor cut to their number.
    if (target.is(Kind::Array))
        return array_items(target).to_vector();
    if (target.is(Kind::Dict)) {
        const auto& entries = dict_buffer(target).entries;
        std::vector<Value> values;
        values.reserve(columns.size());
        for (const std::string& column : columns) {
            // Columns decide what is written. A missing key becomes Null and so an empty field,
            // and keys outside the list are left out.
            auto found = entries.find(column);
            values.push_back(found == entries.end() ? Value() : found->second);
        }
        return values;
    }
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type,
        fmt::format("CSV row expects Array or Dict, got {}", row.type_name()));
}

Result<std::vector<Value>> row_to_values(const CsvConfig& config, const Value& row) {
    return row_to_values_with_columns(row, detect_columns(config, std::span(&row, 1)));
}

Result<std::string> encode_rows(const CsvConfig& config, const Value& rows) {
    const Value* table = array_of(rows);
    if (!table)
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("CSV.dump expects Array rows, got {}", rows.type_name()));
    const ArrayItems& items = array_items(*table);
    std::vector<std::string> columns = detect_columns(config, items);
    LineFormat format(config);
    std::string out;
    // A table of Arrays with no configured columns has no names, so it gets no header line even
    // when headers are on.
    if (config.headers && !columns.empty()) {
        std::vector<Value> names;
        names.reserve(columns.size());
        for (const std::string& column : columns)
            names.push_back(Value::string(column));
        // Names go through the same line writer as data, so a name holding the separator is
        // quoted.
        format.line(names, out);
    }
    for (const Value& row : items)
        format.line(TRY(row_to_values_with_columns(row, columns)), out);
    return out;
}

} // namespace tevo::stdlib::csv
