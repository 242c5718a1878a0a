// Field storage: declared fields with their type check and weak flag,
// undeclared slots, writes through Refs with a weak flag.

#include "runtime/object/model.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// Both store paths end here. The weak flag is written on every store, with false too, so it
// describes the value now in the slot. A new name goes to the end of the list, which keeps
// insertion order.
void put_field(ObjectValue& object, const FieldName& name, Value stored, bool weak) {
    object.set_weak_field(name, weak);
    if (Value* slot = object.find_field(name))
        *slot = std::move(stored);
    else
        object.fields.emplace_back(name, std::move(stored));
}

} // namespace

Result<void> ObjectRuntime::object_set_field_with_weak_write(const Value& object,
                                                             const FieldSpec& spec, Value value,
                                                             bool weak) {
    // A field declared weak stays weak whatever the write asks for; the write can add weakness but
    // not remove it.
    bool effective_weak = weak || spec.is_weak;
    // The commonest store: nothing to check, and a number is stored as it is.
    if (!effective_weak && !spec.declared_type && value.is_number()) [[likely]] {
        // Skips the type check and the weak policy, neither of which applies to a strong number in
        // an untyped field.
        put_field(*object.as<ObjectValue>(), spec.name, std::move(value), false);
        return {};
    }
    // Null is accepted by a field of any declared type. Without this branch, storing Null in a
    // field declared Number would raise a Type error.
    if (value.is_null() && spec.declared_type) {
        put_field(*object.as<ObjectValue>(), spec.name, Value(), effective_weak);
        return {};
    }
    // The check precedes every change to the object, so a refused value leaves both the field and
    // its weak flag as they were.
    TRY(assert_declared_type(spec.declared_type, value, spec.name.view()));
    // The old value goes only after the store, so that its release cannot
    // meet a half-written field.
    Value stored = Value::stored_with_weak_policy(std::move(value), effective_weak);
    put_field(*object.as<ObjectValue>(), spec.name, std::move(stored), effective_weak);
    return {};
}

Result<void> ObjectRuntime::object_store_slot(const Value& object, Symbol name, Value value,
                                              bool weak) {
    auto* record = object.as<ObjectValue>();
    // Declared fields get the type check and the weak flag of their spec; the rest go in as plain
    // slots. The spec is the first one from the root down: if a parent declares x as Number and a
    // subclass redeclares it as String, Number is enforced.
    if (record->klass)
        if (const FieldSpec* spec = object_model::first_field_spec(*record->klass, name))
            return object_set_field_with_weak_write(object, *spec, std::move(value), weak);
    put_field(*record, name, Value::stored_with_weak_policy(std::move(value), weak), weak);
    return {};
}

Result<void> object_model::store_computed_field(ObjectRuntime& runtime, const Value& object,
                                                std::string_view name, Value value, bool weak) {
    FieldName field = FieldName::computed(name);
    // A name that has a symbol may belong to a declared field, so it takes the checked path.
    if (!field.is_text())
        return runtime.object_store_slot(object, field.symbol(), std::move(value), weak);
    // Never interned: no class declares it.
    put_field(*object.as<ObjectValue>(), field,
              Value::stored_with_weak_policy(std::move(value), weak), weak);
    return {};
}

Result<Value> ObjectRuntime::assign_reference_with_weak_write(const LvalueRef& ref, Value value,
                                                              bool weak) {
    // What calling the Ref with the value and the flag does, without
    // building the argument list.
    if (ref.form == LvalueRef::Form::Expression)
        return object_state().object_hooks.assign_ref_expression(ref, std::move(value), weak);
    // Assigning through a Ref whose object is gone drops the value and gives Null rather than an
    // error.
    if (!ref.object || !ref.object->is_alive())
        return Value();
    // adopt takes over a reference count instead of adding one, so one is added first. It keeps
    // the object alive during the store, when the release of the old field value could otherwise
    // free it.
    ref.object->retain();
    Value object = Value::adopt(Kind::Object, ref.object);
    // Copied before the value is moved into the store, because an assignment yields the value that
    // was assigned.
    Value result = value;
    TRY(object_store_slot(object, ref.field_name, std::move(value), weak));
    return result;
}

Result<Value> ObjectRuntime::marshal_bind_method(const Value& receiver, std::string_view name) {
    MethodValue* method = nullptr;
    Symbol symbol = Symbol::find(name);
    // An Object is searched for instance methods and a class for static ones. Both lookups give
    // null for an empty symbol, so such a name ends in the not-found error below.
    if (receiver.is(Kind::Object)) {
        method = find_method_cached(*receiver.as<ObjectValue>()->klass, symbol);
    } else if (receiver.is(Kind::UserClass)) {
        method = find_static_method(*receiver.as<UserClassValue>(), symbol);
    } else {
        return TevoCoreError::runtime("bound method receiver must be an Object or Class");
    }
    if (!method)
        return TevoCoreError::runtime(fmt::format("method '{}' was not found", name));
    // A new record is needed because the one found belongs to the class and is shared; setting the
    // receiver there would bind the method for all its users. The function itself is shared by
    // both records.
    auto bound = Ref<MethodValue>::make();
    bound->name = method->name;
    bound->function = method->function;
    // Keeps the name that was asked for, which may differ from the method's own name copied above.
    bound->call_name = symbol;
    bound->receiver = receiver;
    bound->getter_field = method->getter_field;
    bound->is_static = method->is_static;
    bound->is_async = method->is_async;
    bound->is_predeclared = method->is_predeclared;
    return Value::from(Kind::Method, std::move(bound));
}

} // namespace tevo
