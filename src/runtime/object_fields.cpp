// The least of field storage and method lookup that key stores and key
// reads on objects need; the object model completes them.

#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/value_records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// The first declaration of a field in root-first order of the class chain.
const FieldSpec* declared_field(const UserClassValue& klass, Symbol name) {
    // The parent chain is searched before the class itself, so the declaration nearest the root
    // wins. If A declares x and its subclass B declares x again, the result is A's spec, and A's
    // type and weak flag apply to objects of B.
    const FieldSpec* found = klass.parent ? declared_field(*klass.parent, name) : nullptr;
    if (found)
        return found;
    for (const FieldSpec& spec : klass.fields)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

// Keeps the weak mark in step with the stored value: a strong write over a weak field also drops
// its mark. An existing slot is overwritten in place, so fields keep the order in which they were
// first stored.
void put_field(ObjectValue& object, Symbol name, Value stored, bool weak) {
    if (weak)
        object.weak_fields[name] = true;
    else
        object.weak_fields.erase(name);
    if (Value* slot = object.find_field(name))
        *slot = std::move(stored);
    else
        object.fields.emplace_back(name, std::move(stored));
}

} // namespace

// The type check runs before anything is stored, so a failed assignment leaves the field and its
// weak mark untouched. The write is weak if either the caller or the declaration asks for it.
Result<void> Runtime::object_store_slot(const Value& object_value, Symbol name, Value value,
                                        bool weak) {
    auto* object = object_value.as<ObjectValue>();
    if (const FieldSpec* spec = object->klass ? declared_field(*object->klass, name) : nullptr) {
        bool effective_weak = weak || spec->is_weak;
        // Null skips the type check, so a field with a declared type can still be emptied.
        if (value.is_null() && spec->declared_type) {
            put_field(*object, name, Value(), effective_weak);
            return {};
        }
        TRY(assert_declared_type(spec->declared_type, value, name.view()));
        put_field(*object, name, Value::stored_with_weak_policy(std::move(value), effective_weak),
                  effective_weak);
        return {};
    }
    // An undeclared field has no type to check, and the caller's flag alone decides whether it is
    // weak.
    put_field(*object, name, Value::stored_with_weak_policy(std::move(value), weak), weak);
    return {};
}

// Uses the two-argument form of call_ref, the value first and the weak flag second.
Result<Value> Runtime::assign_reference_with_weak_write(const LvalueRef& ref, Value value,
                                                        bool weak) {
    CallArguments arguments;
    arguments.positional.push_back(std::move(value));
    arguments.positional.push_back(Value::boolean(weak));
    return call_ref(ref, std::move(arguments));
}

// Each class is searched before its traits, and both before the parent. A trait's method therefore
// overrides an inherited one but not one of the class itself. The result is empty when nothing
// matches.
Ref<MethodValue> Runtime::find_method(const UserClassValue& klass, Symbol name) {
    for (const UserClassValue* current = &klass; current; current = current->parent.get()) {
        if (auto found = current->methods.find(name); found != current->methods.end())
            return found->second;
        for (const Ref<TraitValue>& trait : current->traits)
            if (auto found = trait->methods.find(name); found != trait->methods.end())
                return found->second;
    }
    return {};
}

Result<Value> Runtime::marshal_bind_method(const Value& receiver, std::string_view name) {
    Ref<MethodValue> method;
    Symbol symbol = Symbol::find(name);
    if (receiver.is(Kind::Object)) {
        if (symbol)
            method = find_method(*receiver.as<ObjectValue>()->klass, symbol);
    } else if (receiver.is(Kind::UserClass)) {
        auto* klass = receiver.as<UserClassValue>();
        // For a class receiver, static methods win over instance methods of the same name. Only
        // the class's own static table is read here, while find_method walks the parents too.
        if (symbol) {
            if (auto found = klass->static_methods.find(symbol);
                found != klass->static_methods.end())
                method = found->second;
            else
                method = find_method(*klass, symbol);
        }
    } else {
        return TevoCoreError::runtime("bound method receiver must be an Object or Class");
    }
    if (!method)
        return TevoCoreError::runtime(fmt::format("method '{}' was not found", name));
    // The binding is a fresh record, because writing the receiver into the method found would
    // change it for every user of the class.
    auto bound = Ref<MethodValue>::make();
    bound->name = method->name;
    bound->function = method->function;
    bound->call_name = symbol;
    bound->receiver = receiver;
    bound->is_static = method->is_static;
    bound->is_async = method->is_async;
    bound->is_predeclared = method->is_predeclared;
    return Value::from(Kind::Method, std::move(bound));
}

} // namespace tevo
