#pragma once

// The method-call expression `receiver.name(arguments)` once its receiver
// and arguments are evaluated, shared by both evaluators.

#include "common/function_ref.h"
#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"

namespace tevo {

// A call whose receiver is the variable `variable` holding `value` (read
// again after the arguments) that is not an object: a mutating collection
// method's result is written back to the variable, and a call through
// `self` refreshes the method's own field names.
// `scope_of` gives the scope the call runs in, asked only when needed.
Result<Value> call_method_of_variable(EvalRuntime& runtime, const ast::Identifier* variable,
                                      Value value, Symbol name, CallArguments arguments,
                                      FunctionRef<const EnvRef&()> scope_of);

} // namespace tevo
