// CSVReader: the rows of a whole decoded file, handed out one at a time
// or all at once, as Arrays or as Dicts keyed by the active columns.

#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/csv/csv_objects.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::csv {

namespace {

const Symbol kRows = Symbol::intern("rows");
const Symbol kHeaders = Symbol::intern("headers");
const Symbol kColumns = Symbol::intern("columns");
const Symbol kCursor = Symbol::intern("cursor");
const Symbol kErrors = Symbol::intern("errors");
const Symbol kConfig = Symbol::intern("config");

Value empty_array() {
    return make_array(Kind::Array, {});
}
Value empty_dict() {
    return make_dict(Kind::Dict, new DictBuffer());
}

double cursor_of(ObjectValue& reader) {
    Value cursor = field_value(reader, kCursor);
    return cursor.is_number() ? cursor.as_number() : 0;
}

// Columns set on the reader win over the headers, but only as a non-empty Array, so setting an
// empty one brings the headers back. The headers are returned whatever their kind, which is why
// callers test for an Array.
Value active_columns(ObjectValue& reader) {
    Value columns = through_cells(field_value(reader, kColumns));
    if (columns.is(Kind::Array) && !array_items(columns).empty())
        return columns;
    if (reader.find_field(kHeaders))
        return through_cells(field_value(reader, kHeaders));
    return empty_array();
}

std::vector<std::string> column_names(const Value& columns) {
    return columns.is(Kind::Array) ? stringified_items(columns) : std::vector<std::string>();
}

// The cursor moves on even when no row is left: with two rows it goes 0, 1, 2, 3, and the third
// call returns the empty Array that stands for the end.
Value next_array_row(ObjectValue& reader) {
    double cursor = cursor_of(reader);
    // Converting a double outside the range of uint64_t is undefined, so NaN and negative cursors
    // become 0 and those from 2 to the power 64 up become UINT64_MAX. A cursor of 1.5 reads row 1
    // and is then set to 2.
    uint64_t index = std::isnan(cursor) || cursor <= 0  ? 0
                     : cursor >= 18446744073709551616.0 ? UINT64_MAX
                                                        : static_cast<uint64_t>(cursor);
    Value rows = through_cells(field_value(reader, kRows));
    Value row = rows.is(Kind::Array) && index < array_items(rows).size()
                    ? through_cells(array_items(rows)[index])
                    : empty_array();
    set_field(reader, kCursor, Value::number(static_cast<double>(index) + 1));
    return row;
}

// The names decide the keys: names a, b, c with fields 1, 2 give c a default Value, a fourth field
// would be dropped, and of two equal names the later one wins. An empty row becomes an empty Dict,
// so the end is still seen after the conversion.
Value row_as_dict(const Value& row, const std::vector<std::string>& names) {
    if (!row.is(Kind::Array) || array_items(row).empty())
        return empty_dict();
    const ArrayItems& fields = array_items(row);
    auto* table = new DictBuffer();
    for (size_t i = 0; i < names.size(); ++i)
        table->entries.insert_or_assign(names[i], i < fields.size() ? fields[i] : Value());
    return make_dict(Kind::Dict, table);
}

// An empty row is the only sign of the end, so a stored row that is empty stops remaining_rows()
// too.
bool is_end(const Value& row) {
    return (row.is(Kind::Array) && array_items(row).empty()) ||
           (row.is(Kind::Dict) && dict_buffer(row).entries.empty());
}

// The remaining rows; the call that meets the end has moved the cursor.
std::vector<Value> remaining_rows(ObjectValue& reader, bool as_dicts) {
    std::vector<std::string> names =
        as_dicts ? column_names(active_columns(reader)) : std::vector<std::string>();
    std::vector<Value> rows;
    for (;;) {
        Value row = next_array_row(reader);
        if (as_dicts)
            row = row_as_dict(row, names);
        if (is_end(row))
            return rows;
        rows.push_back(std::move(row));
    }
}

Result<Value> next(NativeCall& call) {
    ObjectValue& reader = receiver_object(call);
    Value columns = active_columns(reader);
    Value row = next_array_row(reader);
    // Without columns the row stays an Array, since row_as_dict() would turn it into an empty
    // Dict, which looks like the end.
    if (columns.is(Kind::Array) && !array_items(columns).empty())
        return row_as_dict(row, column_names(columns));
    return row;
}

Result<Value> next_dict(NativeCall& call) {
    ObjectValue& reader = receiver_object(call);
    std::vector<std::string> names = column_names(active_columns(reader));
    return row_as_dict(next_array_row(reader), names);
}

Result<Value> next_array(NativeCall& call) {
    return next_array_row(receiver_object(call));
}

Result<Value> all_dict(NativeCall& call) {
    return make_array(Kind::Array, remaining_rows(receiver_object(call), true));
}

Result<Value> all_array(NativeCall& call) {
    return make_array(Kind::Array, remaining_rows(receiver_object(call), false));
}

// The rows are collected here, so the cursor moves in this call and not while the iterator is
// walked.
Result<Value> to_iterator(NativeCall& call) {
    return make_iterator(remaining_rows(receiver_object(call), true));
}

Result<Value> copied_field(NativeCall& call, Symbol name, Value fallback) {
    ObjectValue& reader = receiver_object(call);
    return reader.find_field(name) ? through_cells(field_value(reader, name)) : fallback;
}

Result<Value> headers(NativeCall& call) {
    return copied_field(call, kHeaders, empty_array());
}
Result<Value> errors(NativeCall& call) {
    return copied_field(call, kErrors, empty_array());
}
// This is the cursor itself, so skipped rows count, and so does a call that met the end: two rows
// read to the end give 3.
Result<Value> row_number(NativeCall& call) {
    return copied_field(call, kCursor, Value::number(0));
}
Result<Value> columns(NativeCall& call) {
    return active_columns(receiver_object(call));
}

Result<Value> set_columns(NativeCall& call) {
    Value names = call.positional().empty() ? empty_array() : call.positional()[0];
    set_field(receiver_object(call), kColumns, names);
    return names;
}

// Moves over rows, not lines of the file. A count that is not a number or not above 0 moves
// nothing, and the cursor may pass the last row, after which the next read gives the end.
Result<Value> skip_lines(NativeCall& call) {
    ObjectValue& reader = receiver_object(call);
    Value count = argument_or_null(call.positional(), 0);
    double step = count.is_number() && count.as_number() > 0 ? count.as_number() : 0;
    double cursor = cursor_of(reader) + step;
    set_field(reader, kCursor, Value::number(cursor));
    return Value::number(cursor);
}

Result<Value> close(NativeCall&) {
    return Value();
}

// The entries read no named argument; they are handed over and ignored.
constexpr MethodRow kMethods[] = {
    {"next", next, kPassed},
    {"close", close, kPassed},
    {"errors", errors, kPassed},
    {"headers", headers, kPassed},
    {"columns", columns, kPassed},
    {"all_dict", all_dict, kPassed},
    {"next_dict", next_dict, kPassed},
    {"all_array", all_array, kPassed},
    {"next_array", next_array, kPassed},
    {"row_number", row_number, kPassed},
    {"skip_lines", skip_lines, kPassed},
    {"set_columns", set_columns, kPassed},
    {"to_Iterator", to_iterator, kPassed},
};

} // namespace

// A decoding error does not keep the reader from being made: it becomes the single entry of
// errors, next to the rows that came with it. The columns start empty, so the headers apply until
// set_columns() is called.
Value new_csv_reader(char32_t sep_char, bool headers, DecodedCsv decoded) {
    static const NativeClassShape shape("CSVReader");
    std::vector<Value> errors;
    if (decoded.error)
        errors.push_back(error_dict(*decoded.error));
    auto* config = new DictBuffer();
    config->entries.emplace("headers", Value::boolean(headers));
    config->entries.emplace("sep_char", Value::string(utf8::encode(sep_char)));
    NativeFieldTable fields = {
        {kRows, make_array(Kind::Array, std::move(decoded.rows))},
        {kHeaders, strings_array(decoded.headers)},
        {kColumns, empty_array()},
        {kCursor, Value::number(0)},
        {kErrors, make_array(Kind::Array, std::move(errors))},
        {kConfig, make_dict(Kind::Dict, config)},
    };
    return object_with_fields(shape, std::move(fields));
}

// Set at compile time, so the class rows in library.cpp, which take it at start-up, find it ready
// whatever the order in which the units are initialised.
constinit const std::span<const MethodRow> kReaderMethods = kMethods;

} // namespace tevo::stdlib::csv
