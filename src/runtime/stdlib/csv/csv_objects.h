#pragma once

// The CSV module's objects and their methods: the CSV object (a dialect),
// the CSVReader over a whole decoded file, and the CSVWriter that adds
// one line to a file per call. Each keeps its state in its fields; the
// base value is a Dict of the same entries as made.

#include "runtime/stdlib/csv/csv_decode.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <span>

namespace tevo::stdlib::csv {

Value new_csv_reader(char32_t sep_char, bool headers, DecodedCsv decoded);
Value new_csv_writer(std::string_view path, const CsvConfig& config);

// The methods of each class; every other name called on one of its
// objects fails with "unsupported method '{}' for {class}".
extern const std::span<const MethodRow> kCsvMethods;
extern const std::span<const MethodRow> kReaderMethods;
extern const std::span<const MethodRow> kWriterMethods;

// The object a method was called on.
ObjectValue& receiver_object(const NativeCall& call);
// A field's value as stored (a shared cell stays one), or Null.
Value field_value(ObjectValue& object, Symbol name);
// An object whose fields are its state, the base value a Dict of the
// same entries as made.
Value object_with_fields(const NativeClassShape& shape, NativeFieldTable fields);
// An Array of the texts as Strings.
Value strings_array(const std::vector<std::string>& texts);
// Replaces or adds a field, in its stored form.
void set_field(ObjectValue& object, Symbol name, Value value);

// The rows moved between CSV files and databases.
Result<Value> load_table(NativeCall& call, const CsvConfig& config);
Result<Value> dump_table(NativeCall& call, const CsvConfig& config);
Result<Value> dump_query(NativeCall& call, const CsvConfig& config);

} // namespace tevo::stdlib::csv
