/*
 * Carries the object model's calls back into the interpreter. Each method wraps the stored
 * RuntimeInner in a temporary Runtime handle that shares no ownership, then forwards to a Runtime
 * method, whose result or error comes back unchanged.
 */
#include "runtime/host/object_hooks.h"

#include "runtime/runtime_inner.h"
#include "runtime/value/function.h"

namespace tevo {

Result<Value> RuntimeObjectHooks::run_method_body(const FunctionValue& function,
                                                  const EnvRef& method_scope,
                                                  const Ref<MethodValue>& method,
                                                  CallArguments&& arguments) {
    return Runtime::unowned(m_inner).run_function_body(function, method_scope, method,
                                                       std::move(arguments));
}

Result<Value> RuntimeObjectHooks::call_function(const Ref<FunctionValue>& function,
                                                CallArguments&& arguments) {
    return Runtime::unowned(m_inner).call_function(function, std::move(arguments));
}

Result<Value> RuntimeObjectHooks::eval_ref_expression(const LvalueRef& ref) {
    // The reference brings its own scope, so the expression is evaluated there and not in the
    // caller's scope. Each read evaluates it again, which is how a later change becomes visible.
    return Runtime::unowned(m_inner).eval_expression(ref.expression, ref.scope);
}

Result<Value> RuntimeObjectHooks::assign_ref_expression(const LvalueRef& ref, Value value,
                                                        bool weak) {
    // The write resolves the same expression in the same scope as a read does, so both reach one
    // variable.
    return Runtime::unowned(m_inner).assign_lvalue(ref.expression, std::move(value), weak,
                                                   ref.scope);
}

Result<Value> RuntimeObjectHooks::call_base_method(const Value& object, MethodName name,
                                                   CallArguments&& arguments) {
    return Runtime::unowned(m_inner).call_object_base_method(object, name, std::move(arguments));
}

} // namespace tevo
