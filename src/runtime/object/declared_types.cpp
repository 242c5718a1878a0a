// Declared types of parameters, return values and fields: whether a value
// is of the type a declaration names, and the Type error when it is not.

#include "runtime/object/object_runtime.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo {

Result<void> ObjectRuntime::assert_return_type(Symbol declared_type, Symbol function_name,
                                               const Value& result) {
    // Leaves before the label is formatted, so functions without a declared return type pay
    // nothing for the check.
    if (!declared_type)
        return {};
    std::string label =
        function_name ? fmt::format("return value of '{}'", function_name.view()) : "return value";
    // The label becomes the subject of the error text. A function f declared Number that returns a
    // String fails with: 'return value of 'f'' must be Number, got String.
    return assert_declared_type(declared_type, result, label);
}

Result<void> ObjectRuntime::assert_declared_type(Symbol declared_type, const Value& value,
                                                 std::string_view label) {
    // The cheap tests come first: with no declared type, or with "Any", the value is not
    // dereferenced and no script code can run.
    if (!declared_type || declared_type == "Any" ||
        value_matches_declared_type(declared_type.view(), value))
        return {};
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type,
        fmt::format("'{}' must be {}, got {}", label, declared_type.view(), typeof_name(value)));
}

// Compares by name, in two stages: built-in type names are decided by the kind of the value, and
// other names are looked up along its class chain. A value whose dereference fails matches
// nothing, and that error is dropped in favour of the mismatch.
bool ObjectRuntime::value_matches_declared_type(std::string_view type_name, const Value& value) {
    Result<Value> normalized = normalize_value(value);
    if (normalized.is_error())
        return false;
    const Value& v = normalized.value();
    Kind kind = v.kind();
    auto any_of = [&](std::initializer_list<Kind> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    if (type_name == "Any")
        return true;
    // Each built-in name returns its answer at once, so a user class that takes such a name is not
    // reached by the chain walk below.
    if (type_name == "Null" || type_name == "Boolean" || type_name == "Number" ||
        type_name == "String" || type_name == "BinaryString")
        return v.type_name() == type_name;
    if (type_name == "Regexp")
        return kind == Kind::Regexp;
    if (type_name == "Array")
        return any_of({Kind::Array, Kind::ReadOnlyArray});
    if (type_name == "Set")
        return kind == Kind::Set;
    if (type_name == "Bag")
        return kind == Kind::Bag;
    if (type_name == "Dict")
        return any_of({Kind::Dict, Kind::ReadOnlyDict});
    if (type_name == "PairList")
        return kind == Kind::PairList;
    if (type_name == "Pair")
        return kind == Kind::Pair;
    if (type_name == "Collection")
        return any_of({Kind::Array, Kind::ReadOnlyArray, Kind::Set, Kind::Bag, Kind::Dict,
                       Kind::ReadOnlyDict});
    // The built-in collections count as Objects, but Pair and PairList do not.
    if (type_name == "Object")
        return any_of({Kind::Object, Kind::Array, Kind::ReadOnlyArray, Kind::Set, Kind::Bag,
                       Kind::Dict, Kind::ReadOnlyDict});
    if (type_name == "Function")
        return any_of({Kind::Function, Kind::NativeFunction, Kind::Iterator});
    if (type_name == "Class")
        return any_of({Kind::NativeClass, Kind::UserClass});

    // A class name: walk the user parents; a built-in parent ends the walk.
    const UserClassValue* klass = nullptr;
    // A class value is accepted under its own name and its parents' names, just like an object of
    // that class.
    if (kind == Kind::UserClass)
        klass = v.as<UserClassValue>();
    else if (kind == Kind::Object)
        klass = v.as<ObjectValue>()->klass.get();
    if (klass) {
        for (; klass; klass = klass->parent.get()) {
            // Matching by name lets the classes made by fresh_exception_class, which are new
            // records each time, satisfy a declared exception type.
            if (klass->name == type_name)
                return true;
            // For C over B over a built-in "Set", the names C and B are tried first, then "Set" is
            // read from B, the last user class.
            if (!klass->parent)
                return klass->builtin_parent && klass->builtin_parent == type_name;
        }
        return false;
    }
    // Values without a user class, such as methods, traits and tasks, match by the name of their
    // type.
    return typeof_name(v) == type_name;
}

} // namespace tevo
