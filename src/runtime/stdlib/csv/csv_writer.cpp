// CSVWriter: adds one encoded line to its file per call, opening and
// closing the file each time. It keeps only its separator, header flag,
// append flag and columns; it quotes with the double quote.

#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/csv/csv_encode.h"
#include "runtime/stdlib/csv/csv_objects.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::csv {

namespace {

const Symbol kPath = Symbol::intern("path");
const Symbol kConfig = Symbol::intern("config");
const Symbol kColumns = Symbol::intern("columns");
const Symbol kRowNumber = Symbol::intern("row_number");

// The path is read from the writer on each call, and the last argument asks for the text to be
// added at the end of the file, so earlier lines stay.
Result<void> append_text(ObjectValue& writer, std::string_view text) {
    std::string path = stringify(field_value(writer, kPath)).value_or(std::string());
    return write_text_file(path, text, "write", true);
}

// Serves print_row as well, so the access check takes the name the script called. The config is
// built anew from the writer on each call, since the writer holds no CsvConfig. Without an
// argument an empty Dict is the row, and the result is the values that were encoded.
Result<Value> write_row(NativeCall& call) {
    TRY(require_file_access(call.runtime, fmt::format("CSVWriter.{}", call.name)));
    ObjectValue& writer = receiver_object(call);
    CsvConfig config = CsvConfig::from_writer_object(writer);
    Value row =
        call.positional().empty() ? make_dict(Kind::Dict, new DictBuffer()) : call.positional()[0];
    std::vector<Value> values = TRY(row_to_values(config, row));
    TRY(append_text(writer, encode_row_text(config, values)));
    // Counted only after the append has succeeded; a count that is not a number starts again at 1.
    Value count = field_value(writer, kRowNumber);
    set_field(writer, kRowNumber, Value::number(count.is_number() ? count.as_number() + 1 : 1));
    return make_array(Kind::Array, std::move(values));
}

// Without an argument the writer's own columns are used; an argument that is not an Array counts
// as no names and empties the columns. The header line is not added to row_number.
Result<Value> write_header(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSVWriter.write_header"));
    ObjectValue& writer = receiver_object(call);
    Value names_value =
        call.positional().empty() ? field_value(writer, kColumns) : call.positional()[0];
    const Value* names_array = array_of(names_value);
    std::vector<std::string> names =
        names_array ? stringified_items(*names_array) : std::vector<std::string>();
    // Stored before the config is built from the writer and before the append, so the columns stay
    // changed even when the append fails.
    set_field(writer, kColumns, strings_array(names));
    CsvConfig config = CsvConfig::from_writer_object(writer);
    std::vector<Value> line;
    line.reserve(names.size());
    for (const std::string& name : names)
        line.push_back(Value::string(name));
    TRY(append_text(writer, encode_row_text(config, line)));
    return strings_array(names);
}

Result<Value> columns(NativeCall& call) {
    ObjectValue& writer = receiver_object(call);
    return writer.find_field(kColumns) ? through_cells(field_value(writer, kColumns))
                                       : make_array(Kind::Array, {});
}

Result<Value> row_number(NativeCall& call) {
    ObjectValue& writer = receiver_object(call);
    return writer.find_field(kRowNumber) ? field_value(writer, kRowNumber) : Value::number(0);
}

// The file is open only during each append, so nothing is left to close.
Result<Value> close(NativeCall&) {
    return Value();
}

// The entries read no named argument; they are handed over and ignored.
constexpr MethodRow kMethods[] = {
    {"close", close, kPassed},           {"columns", columns, kPassed},
    {"write_row", write_row, kPassed},   {"print_row", write_row, kPassed},
    {"row_number", row_number, kPassed}, {"write_header", write_header, kPassed},
};

} // namespace

// Only stores the settings and does not write to the file. The config itself is not kept, so a
// setting that later calls need must be put into this Dict or into a field.
Value new_csv_writer(std::string_view path, const CsvConfig& config) {
    static const NativeClassShape shape("CSVWriter");
    auto* settings = new DictBuffer();
    settings->entries.emplace("headers", Value::boolean(config.headers));
    settings->entries.emplace("sep_char", Value::string(utf8::encode(config.sep_char)));
    settings->entries.emplace("append", Value::boolean(config.append));
    NativeFieldTable fields = {
        {kPath, Value::string(platform::display_path(path))},
        {kConfig, make_dict(Kind::Dict, settings)},
        {kColumns, strings_array(config.columns)},
        {kRowNumber, Value::number(0)},
    };
    return object_with_fields(shape, std::move(fields));
}

// Set at compile time, ready for library.cpp, which reads it at start-up.
constinit const std::span<const MethodRow> kWriterMethods = kMethods;

} // namespace tevo::stdlib::csv
