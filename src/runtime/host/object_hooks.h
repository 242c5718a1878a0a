/*
 * Declares the adapter through which the object model runs functions and method bodies, and reads
 * or assigns references, without depending on the whole runtime. It implements ObjectHooks over a
 * RuntimeInner and keeps no other state.
 */
#pragma once

// The runtime as the object model sees it (object/object_runtime.h).

#include "runtime/object/object_runtime.h"

namespace tevo {

struct RuntimeInner;

class RuntimeObjectHooks final : public ObjectHooks {
public:
    explicit RuntimeObjectHooks(RuntimeInner& inner) : m_inner(inner) {}
    Result<Value> run_method_body(const FunctionValue& function, const EnvRef& method_scope,
                                  const Ref<MethodValue>& method,
                                  CallArguments&& arguments) override;
    Result<Value> call_function(const Ref<FunctionValue>& function,
                                CallArguments&& arguments) override;
    Result<Value> eval_ref_expression(const LvalueRef& ref) override;
    Result<Value> assign_ref_expression(const LvalueRef& ref, Value value, bool weak) override;
    Result<Value> call_base_method(const Value& object, MethodName name,
                                   CallArguments&& arguments) override;

private:
    // Held by reference: the adapter does not keep the runtime alive and must not be used after it
    // is gone.
    RuntimeInner& m_inner;
};

} // namespace tevo
