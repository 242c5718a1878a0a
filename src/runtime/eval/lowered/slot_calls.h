#pragma once

// General calls (from the tree walker, natives and lowered call sites
// whose callee is not known ahead) of a function whose lowered body keeps
// its names in slots.

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/frame.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/lowered/nodes.h"

namespace tevo::lowered {

// The lowered body that takes a call's `count` positional arguments into
// its slots, when the call runs it here and now and binds one argument per
// parameter; null for any other call.
[[gnu::always_inline]] inline const LoweredBody*
slot_body(EvalRuntime& runtime, const FunctionValue& function, bool runs_apart, size_t count) {
    const LoweredBody* body = body_run_here(runtime, function, runs_apart, count);
    return body && body->slot_frame ? body : nullptr;
}

// ...and the body that takes them into more slots than the stack holds.
[[gnu::always_inline]] inline const LoweredBody*
heap_slot_body(EvalRuntime& runtime, const FunctionValue& function, size_t count) {
    const LoweredBody* body = body_run_here(runtime, function, false, count);
    return body && body->heap_slot_frame ? body : nullptr;
}

// The call, its arguments bound into slots, in the frame every call of a
// user function runs in (a method's, when `method` is given: its defining
// scope is then the method scope).
Result<Value> call_with_slots(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const EnvRef& defining_scope,
                              const Ref<MethodValue>& method, CallArguments& arguments,
                              bool check_fallthrough);

// The same with the `count` arguments at `arguments` (one positional
// argument per parameter), moved into the slots.
Result<Value> call_with_slot_values(EvalRuntime& runtime, const LoweredBody& body,
                                    const FunctionValue& function, const EnvRef& defining_scope,
                                    const Ref<MethodValue>& method, Value* arguments, size_t count,
                                    bool check_fallthrough);

// The same for a body whose slots go on the heap (heap_slot_body).
Result<Value> call_with_heap_slots(EvalRuntime& runtime, const LoweredBody& body,
                                   const FunctionValue& function, const EnvRef& defining_scope,
                                   const Ref<MethodValue>& method, CallArguments& arguments,
                                   bool check_fallthrough);

// A method's call in `callee`, a slot frame whose arguments are bound:
// its body run in the frame every call of a user function runs in, its
// value left in `result`.
Result<void> run_method_frame(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const Ref<MethodValue>& method,
                              Frame& callee, Value& result);

} // namespace tevo::lowered
