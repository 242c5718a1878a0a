#pragma once

// Calls the evaluator makes on classes and objects beside the object
// model's own: static methods of native classes, and construction.

#include "common/function_ref.h"
#include "runtime/eval/eval_runtime.h"

#include <optional>

namespace tevo::object_model {

// A static method call on a native class value (`Math.sin(x)`), the
// arguments' aliases followed first, as every method call does.
Result<Value> call_native_class_method(EvalRuntime& runtime, const Value& klass, MethodName name,
                                       CallArguments& arguments);
// `new C(name: value, ...)` of a script class without a collection base,
// every argument a name written as such: the fields made from the values
// that `value_of` gives for each argument in order, without an argument
// list. Absent for any other callee or arguments.
std::optional<Result<Value>>
construct_with_written_names(EvalRuntime& runtime, const Value& callee,
                             ast::List<ast::CallArgument> arguments,
                             FunctionRef<Result<Value>(size_t)> value_of);

} // namespace tevo::object_model
