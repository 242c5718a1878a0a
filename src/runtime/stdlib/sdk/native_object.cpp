/*
 * Builds script objects for native classes out of a NativeClassShape, whose names are interned
 * once when it is constructed. Every object gets a class value of its own, filled from the shape,
 * with the module's state as its base and the field table assigned last. The state-table form
 * derives both fields and base from one map, then takes the same path.
 */
#include "runtime/stdlib/sdk/native_object.h"

#include "runtime/object/model.h"
#include "runtime/value/records.h"

namespace tevo::stdlib {

NativeClassShape::NativeClassShape(std::string_view name, std::span<const NativeFieldDecl> fields,
                                   std::string_view builtin_parent)
    : m_name(Symbol::intern(name)) {
    if (!builtin_parent.empty())
        m_builtin_parent = Symbol::intern(builtin_parent);
    m_fields.reserve(fields.size());
    for (const NativeFieldDecl& field : fields) {
        FieldSpec spec;
        spec.name = Symbol::intern(field.name);
        // An untyped field leaves declared_type as FieldSpec sets it, rather than interning an
        // empty name.
        if (!field.type.empty())
            spec.declared_type = Symbol::intern(field.type);
        m_fields.push_back(std::move(spec));
    }
}

Value make_native_object(const NativeClassShape& shape, NativeFieldTable fields, Value state) {
    auto klass = Ref<UserClassValue>::make();
    klass->name = shape.name();
    klass->fields = shape.fields();
    klass->builtin_parent = shape.builtin_parent();
    // Native code decides which of its objects scope clean-up must look
    // for (track_new_object); most have nothing to do when demolished.
    auto record = Ref<ObjectValue>::make();
    record->klass = std::move(klass);
    record->base = std::move(state);
    Value object = Value::from(Kind::Object, std::move(record));
    // The binding is by reference, so each value is replaced in place by its stored form before
    // the table is moved into the object.
    for (auto& [name, value] : fields)
        value = Value::stored_with_weak_policy(std::move(value), false);
    object.as<ObjectValue>()->fields.assign(std::make_move_iterator(fields.begin()),
                                            std::make_move_iterator(fields.end()));
    return object;
}

Value make_native_object_from_state(const NativeClassShape& shape,
                                    absl::flat_hash_map<std::string, Value> state, Kind dict_kind) {
    NativeFieldTable fields;
    fields.reserve(state.size());
    // The values are copied because the same map becomes the base Dict below; this loop must stay
    // ahead of that move. Fields follow the hash map's iteration order, which is unspecified.
    for (const auto& [key, value] : state)
        fields.emplace_back(Symbol::intern(key), value);
    auto* table = new DictBuffer();
    table->entries = std::move(state);
    return make_native_object(shape, std::move(fields), make_dict(dict_kind, table));
}

} // namespace tevo::stdlib
