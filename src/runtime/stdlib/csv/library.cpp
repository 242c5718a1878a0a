// std/data/csv: the CSV class and the CSVReader and CSVWriter objects its
// methods make, with the helpers the three share.

#include "runtime/object/object.h"
#include "runtime/stdlib/csv/csv_library.h"
#include "runtime/stdlib/csv/csv_objects.h"

namespace tevo::stdlib::csv {

namespace {

// The named arguments are the dialect, unvalidated; positional ones are
// ignored.
Result<Value> construct_csv(NativeCall& call) {
    static const NativeClassShape shape("CSV");
    absl::flat_hash_map<std::string, Value> options;
    for (NamedArgument& argument : call.named())
        options.insert_or_assign(argument.name, argument.value);
    return make_native_object_from_state(shape, std::move(options), Kind::Dict);
}

// The method tables live with their entries in other units, so these rows
// are made at start-up rather than at compile time.
const ClassRows kClasses[] = {
    {.name = "CSV",
     .constructor = construct_csv,
     .methods = kCsvMethods,
     .unlisted_methods = Unlisted::Thrown},
    {.name = "CSVReader", .methods = kReaderMethods, .unlisted_methods = Unlisted::Thrown},
    {.name = "CSVWriter", .methods = kWriterMethods, .unlisted_methods = Unlisted::Thrown},
};

const ImportPath kPaths[] = {{.path = "std/data/csv", .classes = kClasses}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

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

Value strings_array(const std::vector<std::string>& texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(Value::string(text));
    return make_array(Kind::Array, std::move(items));
}

void set_field(ObjectValue& object, Symbol name, Value value) {
    value = Value::stored_with_weak_policy(std::move(value), false);
    if (Value* field = object.find_field(name))
        *field = std::move(value);
    else
        object.fields.emplace_back(name, std::move(value));
}

} // namespace tevo::stdlib::csv
