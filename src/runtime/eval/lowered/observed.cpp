// What the tests ask of the fast path, to show that it reaches the bodies
// they are written for: whether a function's calls run its body lowered.

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/value/class_records.h"
#include "runtime/value/function.h"

namespace tevo::lowered {

bool runs_lowered(EvalRuntime& runtime, const Value& callable) {
    const FunctionValue* function = nullptr;
    if (callable.is(Kind::Method)) {
        // An async method runs in a function that carries the method, which
        // lowering refuses; its declared function is not asked, so that no
        // answer is kept for the body they share.
        const MethodValue& method = *callable.as<MethodValue>();
        if (method.is_async)
            return false;
        function = method.function.get();
    } else if (callable.is(Kind::Function)) {
        function = callable.as<FunctionValue>();
    }
    // A completed forward declaration runs the function it forwards to.
    while (function && function->body->kind == FunctionBody::Kind::Forwarded)
        function = function->body->forwarded.get();
    // A body still to come is not asked: the refusal would be kept.
    if (!function || function->body->kind == FunctionBody::Kind::Predeclared)
        return false;
    return body_for(runtime, *function) != nullptr;
}

} // namespace tevo::lowered
