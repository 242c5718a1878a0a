#pragma once

// What every call of a user function does around its body, whichever
// evaluator runs the body: a dynamic-scope layer, the function's frame and
// program made current, the call scope left however the body ends, and the
// outcome checked against the declared return type.

#include "runtime/eval/current_program.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/value/function.h"

namespace tevo {

// `run` binds what is still to bind and runs the body, giving its
// ControlFlow; `leave` leaves the call's scope with that outcome, which it
// may replace.
template <typename Run, typename Leave>
Result<Value> run_in_call_frame(Runtime& runtime, const FunctionValue& function, const Ref<MethodValue>& method,
                                bool check_fallthrough, Run&& run, Leave&& leave) {
    SpecialPropsLayer layer(runtime);
    FunctionFrame frame(runtime, method);
    CurrentProgramScope program(runtime, function.body->program);
    // The call scope is cleaned up however the body ended, an error
    // included; that error goes on even when a `__demolish__` fails.
    Result<ControlFlow> outcome = run();
    leave(outcome);
    if (outcome.is_error())
        return outcome.release_error();
    ControlFlow& flow = outcome.value();
    switch (flow.kind) {
    case ControlFlow::Kind::Normal:
        if (!check_fallthrough)
            return std::move(flow.value);
        [[fallthrough]];
    case ControlFlow::Kind::Return:
        if (function.return_type)
            TRY(runtime.assert_return_type(function.return_type, function.name, flow.value));
        return std::move(flow.value);
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break: return TevoCoreError::runtime("loop control escaped function body");
    }
    return Value();
}

} // namespace tevo
