/*
 * Turns CSV text into script values by pulling one record at a time from a CsvParser. walk_rows
 * drives that loop for both decoding entry points: it settles the header names first, pads short
 * records where the dialect asks for it, and passes each data record to a callback.
 * decode_internal's callback keeps records as Arrays beside the names and the error, while
 * decode_text's callback makes Dicts through one RowToDict once names are known. A parse error is
 * picked up after the loop, when the records before it have already been delivered. sniff_text
 * stands apart and scans the raw text without the parser.
 */
#include "runtime/stdlib/csv/csv_decode.h"

#include "common/ascii.h"
#include "common/number_text.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <unicode/uchar.h>

namespace tevo::stdlib::csv {

namespace {

// Folds only `text`, so `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (ascii::to_lower(text[i]) != lower[i])
            return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal floating-point text as a whole: a sign, digits with an
// optional fraction and exponent, or a word for infinity or not-a-number.
std::optional<double> read_float(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // The sign is taken off a second view used for checking; `text` keeps it for the conversion at
    // the end.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // A sign makes no difference here: "-nan" gives the same quiet NaN as "nan".
    if (equals_ignoring_case(body, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    size_t i = 0;
    size_t digits = 0;
    while (i < body.size() && is_digit(body[i]))
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // the empty text stop here.
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        size_t exponent_digits = 0;
        while (i < body.size() && is_digit(body[i]))
            ++i, ++exponent_digits;
        // An exponent mark needs at least one digit: "1e-5" passes, "1e" and "1e+" are refused.
        if (exponent_digits == 0)
            return std::nullopt;
    }
    // Leftover characters refuse the whole text, as in "12px" or "12 "; spaces are not trimmed.
    if (i != body.size())
        return std::nullopt;
    // Only a leading plus is dropped, a minus goes on to the conversion. text[0] exists because a
    // digit was found above.
    return read_decimal_saturating(text[0] == '+' ? text.substr(1) : text);
}

// Unlike read_float this trims and folds case first, so " YES " reads as true. No value means the
// caller keeps the field as text.
std::optional<bool> read_boolean(std::string_view field) {
    std::string word = ascii::lowered(trim_white_space(field));
    if (word == "1" || word == "true" || word == "yes")
        return true;
    if (word == "0" || word == "false" || word == "no")
        return false;
    return std::nullopt;
}

// The order of the steps matters: names are trimmed, then lowered, then renamed, then numbered.
// Keys of rename_headers must therefore match the trimmed and lowered form, and a replacement name
// keeps its own case.
std::vector<std::string> normalise_headers(const CsvConfig& config,
                                           std::span<const std::string_view> fields) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    absl::flat_hash_map<std::string, uint64_t> seen;
    bool suffix = config.duplicate_headers == "suffix";
    for (std::string_view field : fields) {
        std::string name(config.trim_headers ? trim_white_space(field) : field);
        if (config.lowercase_headers)
            name = ascii::lowered(name);
        if (auto renamed = config.rename_headers.find(name); renamed != config.rename_headers.end())
            name = renamed->second;
        if (suffix) {
            // Counted under the name before its suffix, and after renaming, so two headers renamed
            // to one name are numbered too: "a,a,a" becomes a, a_2, a_3.
            uint64_t count = ++seen[name];
            if (count >= 2)
                name = fmt::format("{}_{}", name, count);
        }
        names.push_back(std::move(name));
    }
    return names;
}

Value strings_array(std::span<const std::string_view> fields) {
    ArrayItems items;
    items.reserve(fields.size());
    for (std::string_view field : fields)
        items.push_back(Value::string(field));
    return make_array(Kind::Array, std::move(items));
}

// Room for a row per line feed, a bound on the rows of most texts: the
// list of a large text is made once rather than copied as it grows.
// The line feeds are found by the C library's search, many bytes a step,
// since a byte-by-byte count costs a tenth of decoding.
size_t expected_rows(std::string_view text) {
    // Starts at one for a last line without a line feed: "a\nb" gives 2. The result only sizes a
    // reservation, so counting the header line or line feeds inside quotes costs nothing but room.
    size_t rows = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++rows;
    return rows;
}

// Calls on_row for each data row; the header list is known before the
// first one.
template <typename OnRow>
std::optional<CsvError> walk_rows(const CsvConfig& config, std::string_view text,
                                  std::vector<std::string>& headers, OnRow&& on_row) {
    CsvParser parser(config, text);
    std::vector<std::string_view> fields;
    bool header_pending = config.headers;
    bool fill = false;
    // Without a header row the dialect's columns serve as names from the first record on; if there
    // are none, the list stays empty and no padding is done.
    if (!config.headers) {
        headers = config.columns;
        fill = !headers.empty() && config.ragged == "fill";
    }
    while (parser.next(fields)) {
        // The first record becomes the header list and is not passed on as a row. Whether to pad
        // can only be decided now, since it depends on the number of names.
        if (header_pending) {
            headers = normalise_headers(config, fields);
            header_pending = false;
            fill = !headers.empty() && config.ragged == "fill";
            continue;
        }
        // Only short records change: with three headers and two fields, one fill_value is added.
        // Longer ones go on at their full length.
        if (fill && fields.size() < headers.size())
            fields.resize(headers.size(), config.fill_value);
        on_row(std::span<const std::string_view>(fields), headers);
    }
    // Still pending means that the parser gave no record at all, so the configured columns stand
    // in for the header list.
    if (header_pending)
        headers = config.columns;
    return parser.error();
}

} // namespace

Value error_dict(const CsvError& error) {
    auto* table = new DictBuffer();
    table->entries.emplace("line", Value::number(static_cast<double>(error.line)));
    table->entries.emplace("message", Value::string(error.message()));
    return make_dict(Kind::Dict, table);
}

// `seen` holds views into `headers`, which is enough because it is used only inside this
// constructor.
RowToDict::RowToDict(const CsvConfig& config, const std::vector<std::string>& headers) {
    m_columns.reserve(headers.size());
    absl::flat_hash_set<std::string_view> seen;
    for (const std::string& name : headers) {
        // A column without an entry in `types`, or with a word other than "integer" or "boolean",
        // stays Text.
        Type type = Type::Text;
        if (auto found = config.types.find(name); found != config.types.end())
            type = found->second == "integer"   ? Type::Integer
                   : found->second == "boolean" ? Type::Boolean
                                                : Type::Text;
        m_columns.push_back(Column{KeyText(name), type});
        // The insertion must stand first in the condition. If m_distinct came first, names after a
        // duplicate would not be entered, and the loop below would take their defaults for keys
        // that no header has.
        m_distinct = seen.insert(name).second && m_distinct;
    }
    for (const auto& [key, value] : config.defaults)
        if (!seen.contains(key))
            m_defaults.emplace_back(KeyText(key), value);
}

Value RowToDict::convert(std::span<const std::string_view> fields) const {
    auto* table = new DictBuffer();
    table->entries.reserve(m_columns.size() + m_defaults.size());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // A record shorter than the header list gives empty fields for the rest; fields beyond the
        // last column are not read.
        std::string_view field = i < fields.size() ? fields[i] : std::string_view();
        Value value;
        switch (m_columns[i].type) {
        case Type::Integer:
            if (std::optional<double> number = read_float(field))
                value = Value::number(*number);
            break;
        case Type::Boolean:
            if (std::optional<bool> flag = read_boolean(field))
                value = Value::boolean(*flag);
            break;
        case Type::Text: break;
        }
        // Still Null means a Text column or a field that failed its conversion. Either way the
        // field's own text is stored, so "abc" in an Integer column stays the String "abc".
        if (value.is_null())
            value = Value::string(field);
        // With repeated names the last column wins: headers a,a over the fields 1,2 leave a = "2".
        if (m_distinct)
            table->entries.add_absent(m_columns[i].name, std::move(value));
        else
            table->entries.insert_or_assign(m_columns[i].name, std::move(value));
    }
    // A default supplies a key that the header list lacks; it does not replace an empty field. The
    // constructor dropped the keys that headers have, so none collides with a column here.
    for (const auto& [key, value] : m_defaults)
        table->entries.add_absent(key, value);
    return make_dict(Kind::Dict, table);
}

// Rows stay Arrays even when names are known. After a parse error the result holds both the rows
// read before it and the error.
DecodedCsv decode_internal(const CsvConfig& config, std::string_view text) {
    DecodedCsv decoded;
    decoded.rows.reserve(expected_rows(text));
    decoded.error =
        walk_rows(config, text, decoded.headers,
                  [&](std::span<const std::string_view> fields, const std::vector<std::string>&) {
                      decoded.rows.push_back(strings_array(fields));
                  });
    return decoded;
}

Result<Value> decode_text(const CsvConfig& config, std::string_view text, bool report) {
    std::vector<std::string> headers;
    // The rows' Array grows where it lies, so it needs no count of the
    // lines first.
    ArrayItems rows;
    // Built at the first data row, because the names are not known earlier. They do not change
    // after that, so one converter serves all the rows.
    std::optional<RowToDict> to_dict;
    std::optional<CsvError> error = walk_rows(
        config, text, headers,
        [&](std::span<const std::string_view> fields, const std::vector<std::string>& names) {
            if (names.empty()) {
                rows.push_back(strings_array(fields));
                return;
            }
            if (!to_dict)
                to_dict.emplace(config, names);
            rows.push_back(to_dict->convert(fields));
        });
    // Without a report the rows gathered so far are given up and only the message is thrown.
    if (error && !report)
        return TevoCoreError::thrown(error->message());
    Value row_array = make_array(Kind::Array, std::move(rows));
    if (!report)
        return row_array;
    // Holds one entry or none, since walk_rows returns at most one error; "rows" still has
    // everything read before it.
    std::vector<Value> errors;
    if (error)
        errors.push_back(error_dict(*error));
    auto* table = new DictBuffer();
    table->entries.emplace("rows", std::move(row_array));
    table->entries.emplace("errors", make_array(Kind::Array, std::move(errors)));
    return make_dict(Kind::Dict, table);
}

Value sniff_text(std::string_view text) {
    auto first_line_of = [](std::string_view rest) {
        size_t feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        // A CR is dropped only in front of a line feed; in a text without any line feed it remains
        // part of the line.
        if (feed != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    };
    std::string_view first = first_line_of(text);
    size_t tabs = std::count(first.begin(), first.end(), '\t');
    size_t commas = std::count(first.begin(), first.end(), ',');
    // Only the first line is counted, and a tie goes to the comma: one tab and one comma give ','.
    char separator = tabs > commas ? '\t' : ',';
    // Lines end at each LF; a final LF starts no further line.
    size_t line_count = 0;
    // "a\nb" and "a\nb\n" both count 2, and an empty text counts 0.
    for (size_t start = 0; start < text.size(); ++line_count) {
        size_t feed = text.find('\n', start);
        start = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    bool headers = false;
    // A single line is not taken for a header, as no data would follow it.
    if (line_count >= 2) {
        headers = true;
        for (size_t i = 0; i < first.size() && headers;) {
            char32_t c = 0;
            // decode_next has to move `i` on, as the loop has no step of its own. One character
            // outside letters, '_', space and the chosen separator settles the answer: "id,first
            // name" passes, "id,2024" does not. Malformed UTF-8 also counts against a header.
            if (!utf8::decode_next(first, i, c))
                headers = false;
            else if (c != static_cast<char32_t>(separator) && c != U'_' && c != U' ' &&
                     !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
                headers = false;
        }
    }
    auto* table = new DictBuffer();
    table->entries.emplace("sep_char", Value::string(std::string(1, separator)));
    table->entries.emplace("headers", Value::boolean(headers));
    return make_dict(Kind::Dict, table);
}

} // namespace tevo::stdlib::csv
