// The CSV object's methods: whole files, texts and byte strings in and
// out under the object's dialect, readers and writers, the sniffer,
// transposing, and the database transfers.

#include "runtime/stdlib/csv/csv_encode.h"
#include "runtime/stdlib/csv/csv_objects.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::csv {

namespace {

// Rebuilt from the object's state at each call, so the methods share no parsed config.
CsvConfig object_config(const NativeCall& call) {
    return CsvConfig::from_value(*call.state);
}

// The config with an options Dict (or a shared cell holding one) laid over it.
CsvConfig with_options(const NativeCall& call, const Value& options) {
    // The options change this local config only; the object's own dialect stays as it is. A value
    // that is not a Dict, such as Null for a missing argument, is ignored.
    CsvConfig config = object_config(call);
    if (const Value* dict = dict_of(options))
        config.apply_dict(dict_buffer(*dict));
    return config;
}

// Access is checked before the path is looked at, so a denied call reports the denial even if its
// argument is wrong too. `label` names the method in the access and argument steps, while `word`
// names the operation for the read, as with "CSV.load_report" and "load".
Result<std::string> read_file_argument(NativeCall& call, std::string_view label,
                                       std::string_view word) {
    TRY(require_file_access(call.runtime, label));
    std::string path = TRY(extract_path(call.positional(), label));
    return load_text_file(path, word, call.runtime.largest_text());
}

// A missing argument counts as empty text, but a given value that is not a String is an error.
Result<std::string> string_argument(const NativeCall& call, std::string_view label) {
    if (call.arguments.positional.empty())
        return std::string();
    const Value& text = call.arguments.positional[0];
    if (!text.is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{} expects String, got {}", label, text.type_name()));
    return std::string(text.text());
}

// Only an absent argument becomes an empty Array; a Null that was passed is handed on as Null.
Value rows_argument(const Positional& arguments, size_t index) {
    return index < arguments.size() ? arguments[index] : make_array(Kind::Array, {});
}

// The last argument of decode_text chooses how a parse error ends: false throws it, true puts it
// in the returned Dict.
Result<Value> load(NativeCall& call) {
    std::string text = TRY(read_file_argument(call, "CSV.load", "load"));
    return decode_text(object_config(call), text, false);
}

// Only parse errors land in the report. Denied access, a bad path or a failed read still fail the
// call through TRY.
Result<Value> load_report(NativeCall& call) {
    std::string text = TRY(read_file_argument(call, "CSV.load_report", "load"));
    return decode_text(object_config(call), text, true);
}

// The whole file is read and decoded here, before the reader exists. A parse error does not fail
// the call; it travels to the reader with the rows that came before it.
Result<Value> open(NativeCall& call) {
    std::string text = TRY(read_file_argument(call, "CSV.open", "open"));
    CsvConfig config = object_config(call);
    return new_csv_reader(config.sep_char, config.headers, decode_internal(config, text));
}

Result<Value> open_writer(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSV.open_writer"));
    std::string path = TRY(extract_path(call.positional(), "CSV.open_writer"));
    // The options must be laid over before `append` is tested, since they can set it and so decide
    // whether the file is emptied.
    CsvConfig config = with_options(call, argument_or_null(call.positional(), 1));
    // Emptied now unless appending; a failure here shows at the first write.
    if (!config.append)
        (void)write_text_file(path, "", "open");
    return new_csv_writer(path, config);
}

Result<Value> dump(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSV.dump"));
    std::string path = TRY(extract_path(call.positional(), "CSV.dump"));
    // The table is encoded in full before the file is written, so a row of the wrong type fails
    // the call and leaves the existing file as it was.
    std::string text = TRY(encode_rows(object_config(call), rows_argument(call.positional(), 1)));
    TRY(write_text_file(path, text, "dump"));
    // Gives back the first argument itself, the path value as the caller passed it.
    return call.positional()[0];
}

Result<Value> decode(NativeCall& call) {
    return decode_text(object_config(call), TRY(string_argument(call, "CSV.decode")), false);
}

Result<Value> decode_report(NativeCall& call) {
    return decode_text(object_config(call), TRY(string_argument(call, "CSV.decode_report")), true);
}

// A Path is tested for before the String check, which would otherwise refuse it. Only the Path
// case goes through the file access check; a String is examined directly.
Result<Value> sniff(NativeCall& call) {
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return sniff_text("");
    if (is_path_object(arguments[0]))
        return sniff_text(TRY(read_file_argument(call, "CSV.sniff", "sniff")));
    if (!arguments[0].is_string())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("CSV.sniff expects String, got {}", arguments[0].type_name()));
    return sniff_text(arguments[0].text());
}

Result<Value> encode_row(NativeCall& call) {
    CsvConfig config = object_config(call);
    // Columns come from the configured list or from this row's own sorted keys, so separate calls
    // with differently keyed Dicts can differ in layout. With no argument the row is an empty
    // Array, which gives a bare line feed, or a pair of quotes before it where empty rows are
    // skipped.
    std::vector<Value> values = TRY(row_to_values(config, rows_argument(call.positional(), 0)));
    return Value::string(encode_row_text(config, values));
}

// The same line as encode_row, its closing line feed included, returned as a BinaryString.
Result<Value> encode_row_binarystring(NativeCall& call) {
    CsvConfig config = object_config(call);
    std::vector<Value> values = TRY(row_to_values(config, rows_argument(call.positional(), 0)));
    return Value::binary(encode_row_text(config, values));
}

// The table counterpart of encode_row_binarystring: the header line and column order follow
// encode_rows, just as in dump, but no file is touched.
Result<Value> encode_binarystring(NativeCall& call) {
    return Value::binary(
        TRY(encode_rows(object_config(call), rows_argument(call.positional(), 0))));
}

// The bytes are turned into text first, so a failure there ends the call before any CSV is parsed.
Result<Value> decode_binarystring(NativeCall& call) {
    return decode_text(object_config(call),
                       TRY(binarystring_to_text(call.positional(), "CSV.decode_binarystring")),
                       false);
}

Result<Value> decode_report_binarystring(NativeCall& call) {
    return decode_text(
        object_config(call),
        TRY(binarystring_to_text(call.positional(), "CSV.decode_report_binarystring")), true);
}

Result<Value> sniff_binarystring(NativeCall& call) {
    return sniff_text(TRY(binarystring_to_text(call.positional(), "CSV.sniff_binarystring")));
}

// Works on values alone and does not use the dialect. [[1, 2], [3]] becomes [[1, 3], [2, Null]],
// and an argument that is not an Array gives an empty Array.
Result<Value> transpose(NativeCall& call) {
    std::vector<std::vector<Value>> rows;
    size_t width = 0;
    // A table held in a variable arrives in its shared cell.
    const Value argument_value = argument_or_null(call.positional(), 0);
    if (const Value* table = array_of(argument_value))
        for (const Value& element : array_items(*table))
            if (const Value* row = array_of(element)) {
                // Elements that are not Arrays are passed over and leave no gap in the columns.
                // The longest row sets how many columns come out.
                rows.push_back(array_items(*row).to_vector());
                width = std::max(width, rows.back().size());
            }
    std::vector<Value> columns;
    columns.reserve(width);
    for (size_t i = 0; i < width; ++i) {
        std::vector<Value> column;
        column.reserve(rows.size());
        // Each column gets one value per kept row, with Null where a row is too short, so all the
        // columns have equal length.
        for (const std::vector<Value>& row : rows)
            column.push_back(i < row.size() ? row[i] : Value());
        columns.push_back(make_array(Kind::Array, std::move(column)));
    }
    return make_array(Kind::Array, std::move(columns));
}

// Access is checked here, before load_table is entered; the two dump wrappers below follow the
// same order.
Result<Value> load_table_method(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSV.load_table"));
    return load_table(call, object_config(call));
}

Result<Value> dump_table_method(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSV.dump_table"));
    return dump_table(call, object_config(call));
}

Result<Value> dump_query_method(NativeCall& call) {
    TRY(require_file_access(call.runtime, "CSV.dump_query"));
    // Options are taken from the fifth argument here, while the two table transfers use the
    // object's dialect unchanged.
    return dump_query(call, with_options(call, argument_or_null(call.positional(), 4)));
}

// The entries read no named argument; they are handed over and ignored.
constexpr MethodRow kMethods[] = {
    {"load", load, kPassed},
    {"load_report", load_report, kPassed},
    {"open", open, kPassed},
    {"open_writer", open_writer, kPassed},
    {"dump", dump, kPassed},
    {"decode", decode, kPassed},
    {"decode_report", decode_report, kPassed},
    {"sniff", sniff, kPassed},
    {"encode_row", encode_row, kPassed},
    {"transpose", transpose, kPassed},
    {"decode_binarystring", decode_binarystring, kPassed},
    {"decode_report_binarystring", decode_report_binarystring, kPassed},
    {"sniff_binarystring", sniff_binarystring, kPassed},
    {"encode_binarystring", encode_binarystring, kPassed},
    {"encode_row_binarystring", encode_row_binarystring, kPassed},
    {"load_table", load_table_method, kPassed},
    {"dump_table", dump_table_method, kPassed},
    {"dump_query", dump_query_method, kPassed},
};

} // namespace

// The table itself is local to this unit; the extern declaration in csv_objects.h lets other units
// reach it through this span. constinit has it set before any dynamic initialisation runs, so
// start-up order does not matter.
constinit const std::span<const MethodRow> kCsvMethods = kMethods;

} // namespace tevo::stdlib::csv
