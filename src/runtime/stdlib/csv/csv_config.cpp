/*
 * Builds a CsvConfig from loosely typed script values. from_value starts with the defaults, and
 * apply_dict walks kOptions, a table pairing each option key with a setter, and runs the setters
 * whose keys the Dict holds. Text setters leave their field alone when the value has no text form,
 * and nothing here reports an error. from_writer_object takes the same path for an object's config
 * field, then replaces the column list.
 */
#include "runtime/stdlib/csv/csv_config.h"

#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/value/records.h"

#include <cmath>

namespace tevo::stdlib::csv {

namespace {

// The first character of an option's text; an empty text gives none.
std::optional<char32_t> first_character(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    size_t index = 0;
    // Preset so that `c` has a defined value whatever the decoding leaves in it.
    char32_t c = utf8::kReplacementCharacter;
    utf8::decode_next(text, index, c);
    return c;
}

void set_character(char32_t& option, const Value& value, char32_t fallback) {
    // The text ";|" selects ';', an empty text brings back the fallback, and a value without a
    // text form changes nothing.
    if (std::optional<std::string> text = stringify(value))
        option = first_character(*text).value_or(fallback);
}

void set_text(std::optional<std::string>& option, const Value& value) {
    if (std::optional<std::string> text = stringify(value))
        option = std::move(*text);
}

void set_text_map(absl::flat_hash_map<std::string, std::string>& map, const Value& value) {
    const Value* dict = dict_of(value);
    if (!dict)
        return;
    // Cleared only once the value is known to be a Dict, which then replaces the old map as a
    // whole. Entries whose value has no text form are dropped.
    map.clear();
    for (const auto& [key, item] : dict_buffer(*dict).entries)
        if (std::optional<std::string> text = stringify(item))
            map.emplace(key, std::move(*text));
}

uint64_t line_count(double number) {
    // NaN and negative numbers are caught before the cast, which is undefined for values that do
    // not fit.
    if (std::isnan(number) || number <= 0)
        return 0;
    // 2^64 is the first double too large for a uint64_t; UINT64_MAX has no exact double. Below it
    // the fraction is cut, so 2.9 skips 2 lines.
    if (number >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(number);
}

using Setter = void (*)(CsvConfig&, const Value&);

// The setters are lambdas without captures, which convert to a plain function pointer and let the
// table be constexpr.
struct OptionRow {
    std::string_view key;
    Setter set;
};

// A new option needs a row here to be read from a Dict. No setter reads a field that another one
// writes, so the order of the rows does not matter.
constexpr OptionRow kOptions[] = {
    {"headers", [](CsvConfig& c, const Value& v) { c.headers = v.is_truthy(); }},
    {"skip_empty_rows", [](CsvConfig& c, const Value& v) { c.skip_empty_rows = v.is_truthy(); }},
    {"trim_headers", [](CsvConfig& c, const Value& v) { c.trim_headers = v.is_truthy(); }},
    {"lowercase_headers",
     [](CsvConfig& c, const Value& v) { c.lowercase_headers = v.is_truthy(); }},
    {"append", [](CsvConfig& c, const Value& v) { c.append = v.is_truthy(); }},
    {"sep_char", [](CsvConfig& c, const Value& v) { set_character(c.sep_char, v, U','); }},
    {"quote_char", [](CsvConfig& c, const Value& v) { set_character(c.quote_char, v, U'"'); }},
    {"comment_char",
     [](CsvConfig& c, const Value& v) {
         // There is no fallback as for the separator and the quote: an empty text removes the
         // comment character.
         if (std::optional<std::string> text = stringify(v))
             c.comment_char = first_character(*text);
     }},
    {"skip_lines",
     [](CsvConfig& c, const Value& v) {
         // Only a Number counts; the String "3" leaves the field as it was.
         if (v.is_number())
             c.skip_lines = line_count(v.as_number());
     }},
    {"duplicate_headers", [](CsvConfig& c, const Value& v) { set_text(c.duplicate_headers, v); }},
    {"ragged", [](CsvConfig& c, const Value& v) { set_text(c.ragged, v); }},
    {"on_error", [](CsvConfig& c, const Value& v) { set_text(c.on_error, v); }},
    {"fill_value",
     [](CsvConfig& c, const Value& v) {
         if (std::optional<std::string> text = stringify(v))
             c.fill_value = std::move(*text);
     }},
    {"columns",
     [](CsvConfig& c, const Value& v) {
         // Unlike the map options, a value that is not an Array empties the list instead of
         // leaving it alone.
         const Value* array = array_of(v);
         c.columns = array ? stringified_items(*array) : std::vector<std::string>();
     }},
    {"rename_headers", [](CsvConfig& c, const Value& v) { set_text_map(c.rename_headers, v); }},
    {"types", [](CsvConfig& c, const Value& v) { set_text_map(c.types, v); }},
    {"defaults",
     [](CsvConfig& c, const Value& v) {
         if (const Value* dict = dict_of(v)) {
             const DictTable& entries = dict_buffer(*dict).entries;
             // Keeps the Values themselves, not their texts, and replaces any earlier defaults as
             // a whole.
             c.defaults = {entries.begin(), entries.end()};
         }
     }},
};

} // namespace

std::optional<std::string> stringify(const Value& value) {
    switch (value.kind()) {
    case Kind::Boolean: return std::string(value.as_boolean() ? "true" : "false");
    case Kind::Number: return number_text(value.as_number());
    case Kind::String: return std::string(value.text());
    default: return std::nullopt;
    }
}

const Value* dict_of(const Value& value) {
    // The pointer returned leads into `value` or the content of its cell, so it must not outlive
    // them.
    const Value& target = value.is(Kind::Cell) ? cell_content(value) : value;
    return target.is(Kind::Dict) ? &target : nullptr;
}

const Value* array_of(const Value& value) {
    const Value& target = value.is(Kind::Cell) ? cell_content(value) : value;
    return target.is(Kind::Array) ? &target : nullptr;
}

std::vector<std::string> stringified_items(const Value& array) {
    std::vector<std::string> texts;
    // Elements without a text form are left out, not blanked, so later ones move up: ["a", null,
    // "b"] gives "a" and "b".
    for (const Value& item : array_items(array))
        if (std::optional<std::string> text = stringify(item))
            texts.push_back(std::move(*text));
    return texts;
}

void CsvConfig::apply_dict(const DictBuffer& options) {
    if (options.entries.empty())
        return;
    for (const OptionRow& option : kOptions) {
        auto found = options.entries.find(std::string(option.key));
        if (found != options.entries.end())
            option.set(*this, found->second);
    }
}

CsvConfig CsvConfig::from_value(const Value& value) {
    CsvConfig config;
    // Anything but a Dict, Null included, gives the plain defaults.
    if (const Value* dict = dict_of(value))
        config.apply_dict(dict_buffer(*dict));
    return config;
}

CsvConfig CsvConfig::from_writer_object(ObjectValue& writer) {
    // Interned once, on the first call, and reused by later ones.
    static const Symbol kConfig = Symbol::intern("config");
    static const Symbol kColumns = Symbol::intern("columns");
    const Value* config_field = writer.find_field(kConfig);
    CsvConfig config = from_value(config_field ? *config_field : Value());
    const Value* columns_field = writer.find_field(kColumns);
    const Value* columns = columns_field ? array_of(*columns_field) : nullptr;
    // Overrides a `columns` entry inside the config even when the field is missing or not an
    // Array: a config of {columns: ["a"]} alone ends with an empty list.
    config.columns = columns ? stringified_items(*columns) : std::vector<std::string>();
    return config;
}

} // namespace tevo::stdlib::csv
