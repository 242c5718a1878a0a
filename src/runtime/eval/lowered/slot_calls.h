#pragma once

// General calls (from the tree walker, natives and lowered call sites
// whose callee is not known ahead) of a function whose lowered body keeps
// its names in slots.

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/frame.h"
#include "runtime/eval/lowered/lowered.h"

namespace tevo::lowered {

// Whether the call binds one positional argument per parameter, as the
// slots take them...
bool takes_slots(const LoweredBody& body, const FunctionValue& function, const CallArguments& arguments);
// ...and whether `count` positional arguments do.
bool takes_slots(const LoweredBody& body, const FunctionValue& function, size_t count);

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

// A method's call in `callee`, a slot frame whose arguments are bound:
// its body run in the frame every call of a user function runs in, its
// value left in `result`.
Result<void> run_method_frame(EvalRuntime& runtime, const LoweredBody& body,
                              const FunctionValue& function, const Ref<MethodValue>& method,
                              Frame& callee, Value& result);

} // namespace tevo::lowered
