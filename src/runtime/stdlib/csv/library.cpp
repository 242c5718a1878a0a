#include "runtime/object/object.h"
#include "runtime/stdlib/csv/csv_library.h"
#include "runtime/stdlib/csv/csv_objects.h"
#include "runtime/stdlib/native_object.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::csv {

namespace {

ExportTable exports(std::string_view) {
    ExportTable table;
    for (std::string_view name : {"CSV", "CSVReader", "CSVWriter"})
        table.insert_or_assign(std::string(name), make_native_class(name));
    return table;
}

// The named arguments are the dialect, unvalidated; positional ones are
// ignored.
Result<Value> construct_csv(NativeCall& call) {
    static const NativeClassShape shape("CSV");
    absl::flat_hash_map<std::string, Value> options;
    for (NamedArgument& argument : call.named())
        options.insert_or_assign(argument.name, argument.value);
    return make_native_object_from_state(shape, std::move(options), Kind::Dict);
}

NativeEntry find_constructor(std::string_view class_name) {
    return class_name == "CSV" ? construct_csv : nullptr;
}

NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "CSV")
        return find_csv_method(method);
    if (class_name == "CSVReader")
        return find_reader_method(method);
    if (class_name == "CSVWriter")
        return find_writer_method(method);
    return nullptr;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "CSVReader")
        return reader_has_method(method);
    if (class_name == "CSVWriter")
        return writer_has_method(method);
    return false;
}

} // namespace

ObjectValue& receiver_object(const NativeCall& call) {
    return *call.receiver->as<ObjectValue>();
}

Value field_value(ObjectValue& object, Symbol name) {
    const Value* field = object.find_field(name);
    return field ? *field : Value();
}

Value object_with_fields(const NativeClassShape& shape, NativeFieldTable fields) {
    auto* state = new DictBuffer();
    for (const auto& [name, value] : fields)
        state->entries.emplace(name.str(), value);
    return make_native_object(shape, std::move(fields), make_dict(Kind::Dict, state));
}

Result<Value> unsupported_method(NativeCall& call) {
    return TevoCoreError::thrown(fmt::format("unsupported method '{}' for {}", call.name, call.class_name));
}

void set_field(ObjectValue& object, Symbol name, Value value) {
    value = Value::stored_with_weak_policy(std::move(value), false);
    if (Value* field = object.find_field(name))
        *field = std::move(value);
    else
        object.fields.emplace_back(name, std::move(value));
}

const NativeLibrary library = {
    .exports = exports,
    .find_constructor = find_constructor,
    .find_object_method = find_object_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::csv
