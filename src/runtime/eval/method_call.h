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
// `call` runs the method on the value, `scope_of` gives the scope the call
// runs in, asked only when needed.
Result<Value> call_method_of_variable(EvalRuntime& runtime, const ast::Identifier* variable,
                                      Value value, Symbol name,
                                      FunctionRef<Result<Value>(Value&)> call,
                                      FunctionRef<const EnvRef&()> scope_of);

// A method call written at `site` (its receiver's node) on a receiver that
// is no object: through the site's collection method cache where it
// answers, else the way of call_method_in_place.
Result<Value> call_method_at(EvalRuntime& runtime, const void* site, Value& receiver,
                             MethodName name, CallArguments arguments);

} // namespace tevo
