// A method call on an object tries, in order: the accessors its fields
// declare (get_, set_, has_, clear_), the user methods of its class chain,
// the two methods of exception objects, and its base value (the collection
// of a class derived from a built-in collection, or a native object's
// state).

#include "common/names.h"
#include "common/stack.h"
#include "runtime/collection/common.h"
#include "runtime/object/model.h"
#include "runtime/object/object_runtime.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

// Dispatches method calls on objects and tells whether an object answers a name. A call goes
// through declared accessors, user methods, the exception methods and the base value, and the
// first that applies ends it. The call-site path puts a per-site cache in front of this: it
// resolves user methods only and hands everything else to the full dispatch. Both paths test
// accessors before user methods, so a cached site and an uncached call pick the same target.
enum class Accessor : uint8_t { None, Get, Set, Has, Clear };

// The spec is set exactly when the kind is not None, so callers test the kind alone before using
// it. It is borrowed, not owned.
struct AccessorHit {
    Accessor kind = Accessor::None;
    const FieldSpec* spec = nullptr;
};

// The accessor a method name stands for, when the first spec of its field
// lists that accessor word.
AccessorHit find_accessor(const UserClassValue& klass, std::string_view name) {
    // Every method call asks: most names fail on the underscore alone.
    if (name.size() < 4 || (name[3] != '_' && (name.size() < 6 || name[5] != '_')))
        return {};
    // Names that get here have an underscore at index 3 or 5: "get_size" and "clear_size" pass,
    // while "push" and "to_String" have already returned.
    Accessor kind = Accessor::None;
    std::string_view word;
    std::string_view field;
    if (name.starts_with("get_")) {
        kind = Accessor::Get, word = "get", field = name.substr(4);
    } else if (name.starts_with("set_")) {
        kind = Accessor::Set, word = "set", field = name.substr(4);
    } else if (name.starts_with("has_")) {
        kind = Accessor::Has, word = "has", field = name.substr(4);
    } else if (name.size() >= 6 && name.starts_with("clear_")) {
        kind = Accessor::Clear, word = "clear", field = name.substr(6);
    } else {
        return {};
    }
    // The lookup does not create a symbol: if none exists for the text, no field can bear that
    // name.
    Symbol field_name = Symbol::find(field);
    if (!field_name)
        return {};
    const FieldSpec* spec = object_model::first_field_spec(klass, field_name);
    if (!spec)
        return {};
    // A field that lists only "get" answers get_size, while set_size yields no hit and goes on to
    // the user methods.
    for (Symbol accessor : spec->accessors)
        if (accessor == word)
            return {kind, spec};
    return {};
}

} // namespace

Result<Value> ObjectRuntime::call_object_method(const Value& object, std::string_view name,
                                                CallArguments arguments) {
    return call_object_method(object, MethodName(name), std::move(arguments));
}

Result<Value> ObjectRuntime::call_object_method(const Value& object, MethodName name,
                                                CallArguments arguments) {
    auto* record = object.as<ObjectValue>();
    if (object_model::shared_native_class(*record))
        return object_state().object_hooks.call_base_method(object, name, std::move(arguments));
    // The accessor spec and the method found below are borrowed from the class, so this reference
    // keeps them valid until the call ends.
    Ref<UserClassValue> klass = record->klass;

    if (AccessorHit accessor = find_accessor(*klass, name.text); accessor.kind != Accessor::None) {
        TRY(collection::common::refuse_named(name.text, arguments.named));
        // The arity check is what makes reading positional[0] in the Set case below valid.
        size_t expected = accessor.kind == Accessor::Set ? 1 : 0;
        TRY(collection::common::require_arity(name.text, arguments.positional, expected));
        const FieldSpec& spec = *accessor.spec;
        switch (accessor.kind) {
        case Accessor::Get: {
            Value* field = record->find_field(spec.name);
            return field ? *field : Value();
        }
        case Accessor::Has: {
            // Absent and null fields both count as not set, and so does a weak value that resolves
            // to null.
            Value* field = record->find_field(spec.name);
            return Value::boolean(field && !field->resolve_weak_value().is_null());
        }
        case Accessor::Set:
            TRY(object_set_field_with_weak_write(object, spec, std::move(arguments.positional[0]),
                                                 false));
            // Set and clear return the object itself, so calls can be chained.
            return object;
        case Accessor::Clear:
            // Clearing is a write of an empty value through the same path as set_, not a removal
            // of the field here.
            TRY(object_set_field_with_weak_write(object, spec, Value(), false));
            return object;
        case Accessor::None: break;
        }
    }

    // User methods come before the exception methods, so an exception class can define its own
    // message or to_String.
    if (MethodValue* method = find_method_cached(*klass, name.symbol))
        return invoke_object_method_with_context(
            object, klass, name.symbol, Ref<MethodValue>::retained(method), std::move(arguments));

    if (class_matches(*klass)) {
        TRY(collection::common::refuse_named(name.text, arguments.named));
        if (name.text == "message" || name.text == "to_String") {
            TRY(collection::common::require_arity(name.text, arguments.positional, 0));
            Value* message = record->find_field(names().message);
            Value message_value = message ? *message : Value();
            if (name.text == "message")
                return message_value;
            // A message that holds the exception itself renders through
            // this very method again.
            if (stack_nearly_exhausted())
                return TevoCoreError::stack_exhausted();
            std::string text = TRY(render_value(message_value));
            std::string_view class_name = klass->name.view();
            // The class name is not put in front twice. For a class IOError, "IOError: disk" and
            // "IOError" stay as they are, "disk" becomes "IOError: disk", and "IOErrors" becomes
            // "IOError: IOErrors" because no colon follows the name.
            if (text == class_name ||
                (text.starts_with(class_name) && text.size() > class_name.size() &&
                 text[class_name.size()] == ':'))
                return Value::string(std::move(text));
            if (text.empty())
                return Value::string(class_name);
            return Value::string(fmt::format("{}: {}", class_name, text));
        }
    }

    if (!record->base.is_null())
        return object_state().object_hooks.call_base_method(object, name, std::move(arguments));

    return TevoCoreError::thrown(
        fmt::format("unsupported method '{}' for {}", name.text, klass->name.view()));
}

// A null result does not mean that the object lacks the method, only that the caller must take the
// full dispatch. A cache hit may skip the accessor test because a method is remembered only after
// that test has failed for the same class and name.
MethodValue* object_model::method_at(ObjectRuntime& runtime, const void* site,
                                     const UserClassValue& klass, MethodName name) {
    if (!name.symbol)
        return nullptr;
    MethodCallCache& cache = runtime.object_state().method_calls;
    if (MethodValue* method = cache.find(site, klass, name.symbol))
        return method;
    // Accessors come first; the answer is the class's, like the lookup.
    if (find_accessor(klass, name.text).kind != Accessor::None)
        return nullptr;
    MethodValue* method = runtime.find_method_cached(klass, name.symbol);
    if (method)
        cache.remember(site, klass, name.symbol, method);
    return method;
}

// Objects of a shared native class are passed on before their klass is read. The local class
// reference keeps the borrowed method's owner alive until the method is retained for the call.
Result<Value> object_model::call_object_method_at(ObjectRuntime& runtime, const void* site,
                                                  const Value& object, MethodName name,
                                                  CallArguments arguments) {
    if (object_model::shared_native_class(*object.as<ObjectValue>()))
        return runtime.call_object_method(object, name, std::move(arguments));
    Ref<UserClassValue> klass = object.as<ObjectValue>()->klass;
    MethodValue* method = method_at(runtime, site, *klass, name);
    if (!method)
        return runtime.call_object_method(object, name, std::move(arguments));
    return runtime.invoke_object_method_with_context(
        object, klass, name.symbol, Ref<MethodValue>::retained(method), std::move(arguments));
}

bool ObjectRuntime::object_has_method(const ObjectValue& object, std::string_view name) {
    return object_has_method(object, MethodName(name));
}

// The tests run in another order than in call_object_method, which is harmless because the answer
// is only yes or no, not which target would run.
bool ObjectRuntime::object_has_method(const ObjectValue& object, MethodName name) {
    const UserClassValue& klass = *object.klass;
    if (class_matches(klass) && (name.text == "message" || name.text == "to_String"))
        return true;
    if (find_method_cached(klass, name.symbol))
        return true;
    // Native methods are reached only through the base value (see
    // call_object_method).
    if (!object.base.is_null() && native_methods().has_object_method(klass.name, name))
        return true;
    return find_accessor(klass, name.text).kind != Accessor::None;
}

} // namespace tevo
