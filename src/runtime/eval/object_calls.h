#pragma once

// Calls the evaluator makes on classes and objects beside the object
// model's own: static methods of native classes, and construction.

#include "common/function_ref.h"
#include "runtime/eval/eval_runtime.h"

#include <absl/container/inlined_vector.h>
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

// What a site of such a construction learned of the class it met last:
// whether every field of the class stores its value as it comes (no
// declared type, not weak, declared once, a literal default or none) and
// every argument names one field once, so that an object is made field by
// field in declaration order, each taking its argument or its default;
// and whether `__build__` runs after.
struct ConstructionSite {
    uint64_t class_serial = 0;
    bool by_plan = false;
    enum class Build : uint8_t { Unknown, No, Yes };
    Build build = Build::Unknown;
    // For each field spec (root ancestor's first), the argument it takes;
    // -1: its default.
    absl::InlinedVector<int32_t, 8> argument_of_field;
};

// construct_with_written_names at a site: by the site's plan for the
// class when it has one, as that function constructs otherwise.
std::optional<Result<Value>> construct_at_site(EvalRuntime& runtime, ConstructionSite& site,
                                               const Value& callee,
                                               ast::List<ast::CallArgument> arguments,
                                               FunctionRef<Result<Value>(size_t)> value_of);

} // namespace tevo::object_model
