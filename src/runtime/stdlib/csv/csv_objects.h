#pragma once

// The CSV module's objects and their methods: the CSV object (a dialect),
// the CSVReader over a whole decoded file, and the CSVWriter that adds
// one line to a file per call. Each keeps its state in its fields; the
// base value is a Dict of the same entries as made.

#include "runtime/stdlib/csv/csv_decode.h"
#include "runtime/stdlib/native_library.h"
#include "runtime/stdlib/native_object.h"

namespace tevo::stdlib::csv {

Value new_csv_reader(char32_t sep_char, bool headers, DecodedCsv decoded);
Value new_csv_writer(std::string_view path, const CsvConfig& config);

// Every method name of a class gets an entry (an unknown one fails with
// "unsupported method '{}' for {class}").
template <size_t N>
NativeEntry method_or_unsupported(const NativeFunctionRow (&methods)[N], std::string_view method);
Result<Value> unsupported_method(NativeCall& call);
NativeEntry find_csv_method(std::string_view method);
NativeEntry find_reader_method(std::string_view method);
NativeEntry find_writer_method(std::string_view method);

// What `can` answers for readers and writers.
bool reader_has_method(std::string_view method);
bool writer_has_method(std::string_view method);

// The object a method was called on.
ObjectValue& receiver_object(const NativeCall& call);
// A field's value as stored (a shared cell stays one), or Null.
Value field_value(ObjectValue& object, Symbol name);
// An object whose fields are its state, the base value a Dict of the
// same entries as made.
Value object_with_fields(const NativeClassShape& shape, NativeFieldTable fields);
// Replaces or adds a field, in its stored form.
void set_field(ObjectValue& object, Symbol name, Value value);

// The rows moved between CSV files and databases.
Result<Value> load_table(NativeCall& call, const CsvConfig& config);
Result<Value> dump_table(NativeCall& call, const CsvConfig& config);
Result<Value> dump_query(NativeCall& call, const CsvConfig& config);

template <size_t N>
NativeEntry method_or_unsupported(const NativeFunctionRow (&methods)[N], std::string_view method) {
    NativeEntry entry = find_row(methods, method);
    return entry ? entry : unsupported_method;
}

} // namespace tevo::stdlib::csv
