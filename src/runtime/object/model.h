#pragma once

// Helpers the object model's files share.

#include "common/function_ref.h"
#include "runtime/object/object.h"
#include "runtime/object/object_runtime.h"

#include <optional>

namespace tevo::object_model {

// The class's cache, made on first use.
ClassCache& make_class_cache(const UserClassValue& klass);
inline ClassCache& class_cache(const UserClassValue& klass) {
    if (klass.cache) [[likely]]
        return *klass.cache;
    return make_class_cache(klass);
}
bool answers_demolish(const ObjectRuntime& runtime, const UserClassValue& klass);

// A new object of `klass` with an optional base value, announced to the
// clean-up's count of live objects that answer `__demolish__`.
Value new_object(ObjectRuntime& runtime, Ref<UserClassValue> klass, Value base = Value());

// The first spec of a field name along the class chain, or null.
const FieldSpec* first_field_spec(const UserClassValue& klass, Symbol name);

// A fresh class of the shape exception objects are made from: named
// Exception (four plain fields), or a subclass of such a class named
// `name` for the other built-in exception names.
Ref<UserClassValue> fresh_exception_class(std::string_view name);

bool is_builtin_exception_class(std::string_view name);

// Stores into the field a script names by a computed text: a declared
// field keeps its type check and weak flag, any other name is an undeclared
// slot keyed by its text unless already interned.
Result<void> store_computed_field(ObjectRuntime& runtime, const Value& object,
                                  std::string_view name, Value value, bool weak);

// A class that native objects share declares no accessor and no method
// and is no exception class: with a base, every method call goes there.
inline bool shared_native_class(const ObjectValue& object) {
    return object.class_shared && !object.base.is_null();
}

// A method call on an object written at `site` (a node of the call): the
// method the site met last for the receiver's class is called without a
// lookup; anything else goes the way of call_object_method.
Result<Value> call_object_method_at(ObjectRuntime& runtime, const void* site, const Value& object,
                                    MethodName name, CallArguments arguments);
// The user method such a call runs (found as call_object_method finds it,
// accessors first); null when the call goes the way of
// call_object_method.
MethodValue* method_at(ObjectRuntime& runtime, const void* site, const UserClassValue& klass,
                       MethodName name);
// The same, the site's answer taken here when it has one.
inline MethodValue* method_at_site(ObjectRuntime& runtime, const void* site,
                                   const UserClassValue& klass, MethodName name) {
    // A site remembers no method under an empty name.
    if (MethodValue* method = runtime.object_state().method_calls.find(site, klass, name.symbol))
        [[likely]]
        return method;
    return method_at(runtime, site, klass, name);
}

// What a trivial getter (a method whose body is a field's name) gives
// without running, when that is what running it would give; absent
// otherwise.
std::optional<Result<Value>> trivial_getter_answer(ObjectRuntime& runtime,
                                                   const MethodValue& method,
                                                   const ClassCache& cache,
                                                   const ObjectValue& object, bool has_arguments);
// Whether the method may be such a getter at all: one whose body is a
// field's name, called without arguments.
inline bool may_answer_as_getter(const MethodValue& method, bool has_arguments) {
    return method.getter_field && !has_arguments;
}

// A name looked up in a method scope that the scope has not bound yet and
// that names a mutable declared field of the receiver: the field's value,
// read by its index, as the scope's alias for it would read it (without
// binding the alias). Absent for any other name or scope.
std::optional<Value> method_field(const Environment& scope, Symbol name);
// A plain write to such a name, stored as the alias would store it; absent
// when the name is no such field.
std::optional<Result<void>> write_method_field(ObjectRuntime& runtime, const Environment& scope,
                                               Symbol name, Value value);

// Whether a call through `self` has method field names to refresh
// (refresh_method_field_bindings): fields holding collections or cells.
bool has_refreshed_fields(const ObjectValue& object);

} // namespace tevo::object_model
