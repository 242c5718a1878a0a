#pragma once

// A CSV dialect: how fields are separated and quoted, which lines are
// skipped, how header names are treated and how short rows are padded.
// Built per operation from a Dict of options and thrown away after it;
// nothing validates it.

#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevo {
struct DictBuffer;
struct ObjectValue;
} // namespace tevo

namespace tevo::stdlib::csv {

struct CsvConfig {
    bool headers = false;
    char32_t sep_char = U',';
    char32_t quote_char = U'"';
    std::optional<char32_t> comment_char;
    uint64_t skip_lines = 0;
    bool skip_empty_rows = false;
    bool trim_headers = false;
    bool lowercase_headers = false;
    std::optional<std::string> duplicate_headers;
    std::optional<std::string> ragged;
    std::string fill_value;
    std::optional<std::string> on_error; // kept, read by nothing
    bool append = false;
    std::vector<std::string> columns;
    absl::flat_hash_map<std::string, std::string> rename_headers;
    absl::flat_hash_map<std::string, std::string> types;
    absl::flat_hash_map<std::string, Value> defaults;

    // Overlays the option keys present in the table; other keys are ignored.
    void apply_dict(const DictBuffer& options);
    // The defaults, overlaid by a Dict (or a shared cell holding one).
    static CsvConfig from_value(const Value& value);
    // A writer's dialect: its `config` field, with its `columns` field as
    // the column list.
    static CsvConfig from_writer_object(ObjectValue& writer);
};

// The option text of a Boolean, Number or String; nothing for any other
// kind.
std::optional<std::string> stringify(const Value& value);

// The Dict a value is or holds in a shared cell (read-only Dicts are not).
const Value* dict_of(const Value& value);
// The Array a value is or holds in a shared cell.
const Value* array_of(const Value& value);

// The texts of an Array's elements that stringify, in order.
std::vector<std::string> stringified_items(const Value& array);

} // namespace tevo::stdlib::csv
