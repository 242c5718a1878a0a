// The class tests instanceof, does and can, and membership in objects whose
// class derives from a built-in collection. None of them runs script code
// (beyond following Refs) and none can fail: every question answers true or
// false.

#include "runtime/collection/common.h"
#include "runtime/object/model.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <array>

namespace tevo {

namespace {

// Dereferences for a test; a failing dereference leaves the value as it is.
Value plain_for_test(ObjectRuntime& runtime, const Value& value) {
    Result<Value> plain = runtime.deref_value(value);
    return plain.is_error() ? value : plain.release_value();
}

// Compares class records by address and falls back to names for built-in exception classes alone.
// fresh_exception_class makes new records on each call, so two classes called "Exception" can be
// different records that still have to match. The target must not be null, because its name is
// read in the loop.
bool object_is_instance_of_user_class(const ObjectValue& object, const UserClassValue* target) {
    const UserClassValue* klass = object.klass.get();
    if (klass == target)
        return true;
    while (klass) {
        // The name of each class on the chain is tested, not just the object's own. An object
        // whose class is a fresh subclass over a fresh "Exception" matches another "Exception"
        // record at the second step. Ordinary script classes that share a name stay distinct.
        if (klass->name == target->name &&
            object_model::is_builtin_exception_class(klass->name.view()))
            return true;
        klass = klass->parent.get();
        if (klass == target)
            return true;
    }
    return false;
}

// Expects an object with a class: klass is read without a null test once the name is not "Object".
bool object_is_instance_of_native_class(const ObjectValue& object, std::string_view name) {
    if (name == "Object")
        return true;
    const UserClassValue* klass = object.klass.get();
    // A class without a declaration was made by native code and answers to its own name. A script
    // class of the same name has a declaration, so it cannot pass for the native one here.
    if (!klass->declaration() && klass->name == name)
        return true;
    // The built-in parent is read from the root of the user chain, since a class has either a user
    // parent or a built-in one. For C over B over built-in "Set", the walk stops at B and finds
    // "Set" there.
    while (klass->parent)
        klass = klass->parent.get();
    if (!klass->builtin_parent)
        return false;
    std::string_view base = klass->builtin_parent.view();
    if (base == name)
        return true;
    // An object over a built-in "Set" thus answers to "Set", "Object" and "Collection", as a bare
    // Set does. A base outside these four does not count as a Collection.
    return name == "Collection" &&
           (base == "Set" || base == "Bag" || base == "Dict" || base == "Array");
}

bool is_instance_of_native_class(const Value& value, std::string_view name) {
    if (name == "Any")
        return true;
    // Each built-in collection answers to three names: its own, "Object" and "Collection".
    // Read-only arrays and dicts pass the name of their mutable kind, so a script cannot tell them
    // apart by this test.
    auto collection = [&](std::string_view own) {
        return name == own || name == "Object" || name == "Collection";
    };
    switch (value.kind()) {
    case Kind::Null: return name == "Null";
    case Kind::Boolean: return name == "Boolean";
    case Kind::Number: return name == "Number";
    case Kind::String: return name == "String";
    case Kind::BinaryString: return name == "BinaryString";
    case Kind::Regexp: return name == "Regexp";
    case Kind::Array:
    case Kind::ReadOnlyArray: return collection("Array");
    case Kind::Set: return collection("Set");
    case Kind::Bag: return collection("Bag");
    case Kind::Dict:
    case Kind::ReadOnlyDict: return collection("Dict");
    case Kind::PairList: return name == "PairList";
    case Kind::Pair: return name == "Pair";
    case Kind::Function:
    case Kind::NativeFunction:
    case Kind::Iterator: return name == "Function";
    case Kind::NativeClass:
    case Kind::UserClass: return name == "Class";
    case Kind::Object: return object_is_instance_of_native_class(*value.as<ObjectValue>(), name);
    case Kind::Task: return name == "Task";
    case Kind::Channel: return name == "Channel";
    case Kind::CancellationSource: return name == "CancellationSource";
    case Kind::CancellationToken: return name == "CancellationToken";
    default: return false; // methods, traits
    }
}

} // namespace

// Follows Refs on both sides, then chooses the test by the kind of the target. A target that
// cannot be dereferenced keeps its Ref kind, matches neither branch and gives false.
bool ObjectRuntime::value_instanceof(const Value& value, const Value& klass) {
    Value v = plain_for_test(*this, value);
    Value target = plain_for_test(*this, klass);
    if (target.is(Kind::UserClass)) {
        // Only the target's own chain is asked here, so a String is an instance of a user class
        // derived from Exception as well, but not of an unrelated class.
        auto* user_class = target.as<UserClassValue>();
        // Native code raises exceptions as texts, so every String counts as
        // an exception.
        if (v.is_string())
            return class_matches(*user_class);
        if (v.is(Kind::Object))
            return object_is_instance_of_user_class(*v.as<ObjectValue>(), user_class);
        return false;
    }
    if (target.is(Kind::NativeClass))
        return is_instance_of_native_class(v, native_name(target));
    return false;
}

// Traits are compared by name and not by record, so the right-hand side may be a trait or a class
// of either kind; just its name is used.
bool ObjectRuntime::value_does_trait(const Value& value, const Value& trait) {
    Value target = plain_for_test(*this, trait);
    std::string_view name;
    switch (target.kind()) {
    case Kind::NativeClass: name = native_name(target); break;
    case Kind::UserClass: name = target.as<UserClassValue>()->name.view(); break;
    case Kind::Trait: name = target.as<TraitValue>()->name.view(); break;
    default: return false;
    }
    Value v = plain_for_test(*this, value);
    if (!v.is(Kind::Object))
        return false;
    // Traits composed by a parent class count for its subclasses, so the walk goes on to the root.
    // body() supplies the trait list of each class on the way.
    for (const UserClassValue* klass = v.as<ObjectValue>()->klass.get(); klass;
         klass = klass->parent.get())
        for (const Ref<TraitValue>& composed : klass->body().traits)
            if (composed->name == name)
                return true;
    return false;
}

// Objects are asked for their methods and native classes for their class methods. Any other value,
// a user class included, gives false.
bool ObjectRuntime::value_can_method(const Value& value, std::string_view method_name) {
    Value v = plain_for_test(*this, value);
    if (v.is(Kind::Object))
        return object_has_method(*v.as<ObjectValue>(), method_name);
    if (v.is(Kind::NativeClass))
        return native_methods().has_class_method(native_symbol(v), MethodName(method_name));
    return false;
}

bool ObjectRuntime::object_builtin_collection_contains(const ObjectValue& object,
                                                       const Value& element) {
    Value base = object.base;
    // An object without a built-in base has no collection to search, so it contains nothing.
    if (base.is_null())
        return false;
    return collection::common::collection_contains(base, element);
}

} // namespace tevo
