#pragma once

// The object model as a layer of its own, above scope-exit clean-up and
// the collections and below the evaluator. `ObjectRuntime` is the part of
// a `Runtime` handle that holds classes, objects, their fields and methods,
// the conversions objects take part in, and exceptions; `ObjectState` is
// the part of the interpreter's state that it owns. Running a method's
// body, the expression a Ref stands for and the methods of an object's
// base value are the layers above's: it asks through `ObjectHooks`, an
// interface it owns and the core implements, one virtual call per call of
// script code. The native library tells which methods its classes have
// through `NativeMethods`.

#include "common/result.h"
#include "front/ast.h"
#include "runtime/cleanup/cleanup_runtime.h"
#include "runtime/object/object.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/environment.h"
#include "runtime/value/value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {

struct FieldSpec;
struct FunctionValue;
struct LvalueRef;

class ObjectHooks {
public:
    // Runs a method's body under its method scope (ObjectRuntime::run_function_body).
    virtual Result<Value> run_method_body(const FunctionValue& function, const EnvRef& method_scope,
                                          const Ref<MethodValue>& method,
                                          CallArguments&& arguments) = 0;
    // Calls a function value (an async method's invocation, which becomes a task).
    virtual Result<Value> call_function(const Ref<FunctionValue>& function,
                                        CallArguments&& arguments) = 0;
    // Reads, and assigns to, the expression a Ref stands for, in its scope.
    virtual Result<Value> eval_ref_expression(const LvalueRef& ref) = 0;
    virtual Result<Value> assign_ref_expression(const LvalueRef& ref, Value value, bool weak) = 0;
    // A method that no accessor, user method or exception method of the
    // object answers, called on its base value (a collection, or a native
    // object's state).
    virtual Result<Value> call_base_method(const Value& object, MethodName name,
                                           CallArguments&& arguments) = 0;

protected:
    ~ObjectHooks() = default;
};

// Which methods the native library's classes have, as the object model
// asks when it tests objects for a method.
class NativeMethods {
public:
    // A method of a native object, by its class name.
    virtual bool has_object_method(Symbol class_name, MethodName method) const = 0;
    // A static method of a native class value.
    virtual bool has_class_method(Symbol class_name, MethodName method) const = 0;

protected:
    ~NativeMethods() = default;
};

struct ObjectState : CleanupState {
    ObjectState(CleanupHooks& cleanup, ObjectHooks& hooks, const NativeMethods& native)
        : CleanupState(cleanup), object_hooks(hooks), native_methods(native) {}

    ObjectHooks& object_hooks;
    const NativeMethods& native_methods;
    uint64_t thrown_counter = 0; // numbers the keys of thrown values
    // The user methods running, the innermost last (for super calls).
    std::vector<Ref<MethodValue>> method_stack;
    object_model::MethodCallCache method_calls;
};

// A caught error as a catch clause sees it: its text (a Thrown error's
// value text, any other error's display text), its built-in exception
// class, and the thrown language value when there is one.
struct CaughtError {
    std::string text;
    ExceptionClass klass = ExceptionClass::None;
    std::optional<Value> value;
};
class ObjectRuntime : public CleanupRuntime {
public:
    // ---- Values ----
    Result<Value> deref_value(Value value);
    Result<Value> normalize_value(Value value);
    std::string typeof_name(const Value& value);
    // Plain scalars answer inline; references, cells and objects (which may
    // convert through their own methods) take the general path.
    Result<bool> value_is_truthy(const Value& value) {
        if (is_scalar_kind(value.kind())) [[likely]]
            return value.is_truthy();
        return value_is_truthy_general(value);
    }
    Result<double> value_to_number(const Value& value) {
        if (value.is_number()) [[likely]]
            return value.as_number();
        return value_to_number_general(value);
    }
    Result<bool> value_is_truthy_general(const Value& value);
    Result<double> value_to_number_general(const Value& value);
    Result<std::string> render_value(const Value& value);
    Result<std::string> value_to_operator_string(const Value& value);
    Result<bool> value_is_nullish_inner(const Value& value, int depth);

    // ---- Objects: methods, method context, static methods ----
    Result<Value> call_object_method(const Value& object, std::string_view name,
                                     CallArguments arguments);
    Result<Value> call_object_method(const Value& object, MethodName name, CallArguments arguments);
    bool object_has_method(const ObjectValue& object, std::string_view name);
    bool object_has_method(const ObjectValue& object, MethodName name);
    Ref<MethodValue> find_method(const UserClassValue& klass, Symbol name);
    MethodValue* find_method_cached(const UserClassValue& klass, Symbol name);
    MethodValue* find_static_method(const UserClassValue& klass, Symbol name);
    MethodValue* find_next_method(const UserClassValue& klass, Symbol name, bool is_static);
    Result<Value> invoke_object_method_with_context(const Value& object,
                                                    const Ref<UserClassValue>& klass, Symbol name,
                                                    const Ref<MethodValue>& method,
                                                    CallArguments arguments);
    Result<Value> invoke_class_method_with_method(const Ref<UserClassValue>& klass, Symbol name,
                                                  const Ref<MethodValue>& method,
                                                  CallArguments arguments);
    void refresh_method_field_bindings(const EnvRef& scope, const Value& object);
    Result<Value> call_class_method(const Value& klass, MethodName name, CallArguments arguments);
    const std::vector<const FieldSpec*>& collect_field_specs(const UserClassValue& klass);

    // ---- Fields ----
    Result<void> object_set_field_with_weak_write(const Value& object, const FieldSpec& spec,
                                                  Value value, bool weak);
    Result<void> object_store_slot(const Value& object, Symbol name, Value value, bool weak);
    Result<Value> assign_reference_with_weak_write(const LvalueRef& ref, Value value, bool weak);
    // A Method value with the receiver (an object, or a class for its
    // static methods) and the method it answers to `name`.
    Result<Value> marshal_bind_method(const Value& receiver, std::string_view name);
    // A Ref called: read without arguments, written with a value (and a
    // weak flag).
    Result<Value> call_ref(const LvalueRef& target, CallArguments arguments);

    // ---- Declared types ----
    Result<void> assert_return_type(Symbol declared_type, Symbol function_name,
                                    const Value& result);
    Result<void> assert_declared_type(Symbol declared_type, const Value& value,
                                      std::string_view label);
    bool value_matches_declared_type(std::string_view type_name, const Value& value);

    // ---- Class tests ----
    bool class_matches(const UserClassValue& klass);
    bool value_instanceof(const Value& value, const Value& klass);
    bool value_does_trait(const Value& value, const Value& trait);
    bool value_can_method(const Value& value, std::string_view method_name);
    bool object_builtin_collection_contains(const ObjectValue& object, const Value& element);

    // ---- Exceptions ----
    // A Thrown error carrying a language value (its text is the value's
    // rendering) under a fresh key; the value lives as long as the error.
    TevoCoreError thrown_value_error(std::string text, Value value);
    std::optional<Value> lookup_thrown_value(const TevoCoreError& error);
    void annotate_exception_metadata(const Value& value, Symbol source_file, uint32_t line);
    Value make_exception_object_with_code(std::string_view message, Symbol source_file,
                                          uint32_t line, Value code);
    // What a catch clause looks at, copied out of the error.
    CaughtError caught_error(const TevoCoreError& error);
    bool catch_clause_matches(const ast::CatchBinding* binding, const CaughtError& caught);
    Value make_catch_binding_value(const ast::CatchBinding* binding, CaughtError caught);

    // The object model's state, for its own implementation and the
    // evaluator's fast paths.
    ObjectState& object_state() const { return static_cast<ObjectState&>(*m_state); }
    const NativeMethods& native_methods() const { return object_state().native_methods; }

protected:
    explicit ObjectRuntime(std::shared_ptr<ObjectState> state) : CleanupRuntime(std::move(state)) {}
};

} // namespace tevo
