// Looking at values: class names and class values, an object's slots,
// identity texts, instances made without `__build__`, and a module's
// exports as data.

#include "runtime/object/object.h"
#include "runtime/stdlib/internals/internals.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::internals {

namespace {

Value new_dict(absl::flat_hash_map<std::string, Value> entries) {
    auto* buffer = new DictBuffer();
    buffer->entries = std::move(entries);
    return make_dict(Kind::Dict, buffer);
}

// The text tells records apart only while they live, since freed memory can be used again for
// another record.
std::string address_of(const Value& value) {
    return fmt::format("{}", static_cast<const void*>(value.record()));
}

// The name of the built-in class of a kind, or nothing.
std::string_view builtin_class_name(Kind kind) {
    // Read-only arrays and dicts share the name of their plain kinds, and an iterator counts as a
    // function. An empty name makes `classof` answer null.
    switch (kind) {
    case Kind::BinaryString: return "BinaryString";
    case Kind::Regexp: return "Regexp";
    case Kind::Array:
    case Kind::ReadOnlyArray: return "Array";
    case Kind::Set: return "Set";
    case Kind::Bag: return "Bag";
    case Kind::Dict:
    case Kind::ReadOnlyDict: return "Dict";
    case Kind::PairList: return "PairList";
    case Kind::Pair: return "Pair";
    case Kind::Function:
    case Kind::NativeFunction:
    case Kind::Iterator: return "Function";
    case Kind::NativeClass:
    case Kind::UserClass: return "Class";
    case Kind::Trait: return "Trait";
    case Kind::Task: return "Task";
    case Kind::Channel: return "Channel";
    case Kind::CancellationSource: return "CancellationSource";
    case Kind::CancellationToken: return "CancellationToken";
    default: return {};
    }
}

} // namespace

// Names only objects and pairs. An Array gives null here, though `classof` has a class for it, and
// the argument is not dereferenced first.
Result<Value> class_name(CodeRuntime&, Positional& arguments) {
    const Value& value = arguments[0];
    if (value.is(Kind::Object))
        return Value::string(value.as<ObjectValue>()->klass->name.view());
    if (value.is(Kind::Pair))
        return Value::string("Pair");
    return Value();
}

Result<Value> classof(CodeRuntime& runtime, Positional& arguments) {
    // A failed dereference is not passed on: the argument itself is classified instead.
    Result<Value> followed = runtime.deref_value(arguments[0]);
    Value value = followed.is_error() ? arguments[0] : followed.release_value();
    if (value.is(Kind::Object))
        return Value::from(Kind::UserClass, value.as<ObjectValue>()->own_class());
    std::string_view name = builtin_class_name(value.kind());
    return name.empty() ? Value() : Value::builtin_class(name);
}

Result<Value> object_slots(CodeRuntime&, Positional& arguments) {
    const Value& value = arguments[0];
    if (value.is(Kind::Object)) {
        absl::flat_hash_map<std::string, Value> slots;
        // Must run before the loop, which reads the `fields` table directly and would see only
        // what is already there.
        value.as<ObjectValue>()->complete_fields();
        // Names with a leading underscore are left out: an object with `size` and `_cache` gives a
        // dict holding `size` alone.
        for (const auto& [name, field] : value.as<ObjectValue>()->fields)
            if (!name.view().starts_with("_"))
                slots.insert_or_assign(name.str(), field);
        return new_dict(std::move(slots));
    }
    if (value.is(Kind::Pair)) {
        const PairRecord& pair = pair_record(value);
        // A pair has one slot, `pair`, holding key and value: key "a" with value 1 gives {"pair":
        // ["a", 1]}. Composites are made shared at both levels, first the value and then the array
        // around it.
        Value both = make_array(
            Kind::Array, {Value::string(pair.key), Value::into_shared_if_composite(pair.value)});
        return new_dict({{"pair", Value::into_shared_if_composite(std::move(both))}});
    }
    return Value();
}

Result<Value> ref_id(CodeRuntime& runtime, Positional& arguments) {
    const Value& value = arguments[0];
    switch (value.kind()) {
    case Kind::Array:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::PairList:
    case Kind::Pair: {
        // Plain composites have no identity: equal contents, equal texts.
        Result<std::string> text = runtime.render_value(value);
        // A rendering error is swallowed and leaves nothing after the colon, so values of one type
        // that fail to render all get the same text.
        return Value::string(
            fmt::format("{}:{}", value.type_name(), text.is_error() ? "" : text.value()));
    }
    case Kind::Cell:
    case Kind::Object:
    case Kind::Ref: return Value::string(address_of(value));
    case Kind::UserClass: return Value::string("class:" + address_of(value));
    // Built from the name, not the address as for a user class, so this text does not depend on
    // where the record lies.
    case Kind::NativeClass: return Value::string("class:" + native_name(value));
    case Kind::Trait: return Value::string("trait:" + address_of(value));
    // Other kinds, functions and tasks among them, get null instead of an identity text.
    default: return Value();
    }
}

Result<Value> make_instance(CodeRuntime& runtime, Positional& arguments) {
    if (!arguments[0].is(Kind::UserClass))
        return TevoCoreError::thrown("make_instance expects a user class");
    Named slots;
    // A null second argument counts as absent; any other value that is not a Dict is refused.
    if (arguments.size() > 1 && !arguments[1].is_null()) {
        if (!arguments[1].is(Kind::Dict))
            return TevoCoreError::thrown("make_instance slot values must be Dict");
        // The entries are copied into named arguments, so the caller's dict is left untouched.
        for (const auto& [name, value] : dict_buffer(arguments[1]).entries)
            slots.push_back(NamedArgument{name.str(), value});
    }
    return runtime.make_user_instance_without_build(arguments[0], std::move(slots));
}

// With one argument, returns a dict of all the module's exports; with two, the single export named
// by the second.
Result<Value> load_module(CodeRuntime& runtime, Positional& arguments) {
    if (!arguments[0].is_string())
        return TevoCoreError::thrown("load_module module must be String");
    std::string path(arguments[0].text());
    // The exports are loaded before the symbol is looked at, so a symbol of the wrong type is
    // reported only once loading has succeeded.
    ExportTable exports = TRY(runtime.load_module_exports(path));
    if (arguments.size() == 1) {
        absl::flat_hash_map<std::string, Value> entries;
        // One export that fails to normalize fails the whole call; no partial dict is returned.
        for (auto& [name, value] : exports)
            entries.insert_or_assign(
                name, Value::into_shared_if_composite(TRY(runtime.normalize_value(value))));
        return new_dict(std::move(entries));
    }
    // Unlike in `make_instance`, an explicit null is not the same as leaving the argument out: it
    // is refused here.
    if (!arguments[1].is_string())
        return TevoCoreError::thrown("load_module symbol must be String");
    std::string_view symbol = arguments[1].text();
    auto found = exports.find(absl::string_view(symbol.data(), symbol.size()));
    if (found == exports.end())
        return TevoCoreError::runtime(fmt::format("module '{}' has no export '{}'", path, symbol));
    // Only the requested export is normalized, so trouble with another one does not matter in this
    // form.
    return runtime.normalize_value(found->second);
}

} // namespace tevo::stdlib::internals
