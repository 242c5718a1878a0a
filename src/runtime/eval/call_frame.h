#pragma once

// What every call of a user function does around its body, whichever
// evaluator runs the body: a dynamic-scope layer, the function's frame and
// program made current while the body runs and its call scope is left, and
// the outcome checked against the declared return type. A call opens a
// CallFrame, runs its body, leaves its call scope, then takes its value
// from call_result while the frame is still open.

#include "runtime/eval/current_program.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/value/function.h"

namespace tevo {

class CallFrame {
public:
    CallFrame(EvalRuntime& runtime, const FunctionValue& function, const Ref<MethodValue>& method)
        : m_layer(runtime), m_frame(runtime, method), m_program(runtime, function.body->program) {}
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

private:
    SpecialPropsLayer m_layer;
    FunctionFrame m_frame;
    CurrentProgramScope m_program;
};

// Whether a body's outcome, its call scope left, gives the call its value:
// falling off the end is checked against the return type when
// `check_fallthrough`; loop control cannot leave a body. The outcome comes
// as its kind, with the value apart (Null unless the body returned one).
[[gnu::always_inline]] inline Result<void>
check_call_outcome(EvalRuntime& runtime, const FunctionValue& function, ControlFlow::Kind kind,
                   const Value& value, bool check_fallthrough) {
    if (kind > ControlFlow::Kind::Return) [[unlikely]]
        return TevoCoreError::runtime("loop control escaped function body");
    if (function.return_type && (check_fallthrough || kind == ControlFlow::Kind::Return))
        [[unlikely]]
        TRY(runtime.assert_return_type(function.return_type, function.name, value));
    return {};
}

// The call's value from how its body ended, its call scope left (an error
// from the clean-up included).
[[gnu::always_inline]] inline Result<Value> call_result(EvalRuntime& runtime,
                                                        const FunctionValue& function,
                                                        Result<ControlFlow>& outcome,
                                                        bool check_fallthrough) {
    if (outcome.is_error()) [[unlikely]]
        return outcome.release_error();
    ControlFlow& flow = outcome.value();
    TRY(check_call_outcome(runtime, function, flow.kind, flow.value, check_fallthrough));
    return std::move(flow.value);
}

// The value of a block body whose last statement is an expression, left
// in `result`: that value, unless a do-expression in it left a return
// pending, whose value it is then...
inline void final_value(EvalRuntime& runtime, Value value, Value& result) {
    if (std::optional<Value> returned = runtime.take_pending_do_return())
        result = std::move(*returned);
    else
        result = std::move(value);
}

// ...and as the body's outcome.
inline ControlFlow final_value(EvalRuntime& runtime, Value value) {
    ControlFlow outcome = ControlFlow::returning(Value());
    final_value(runtime, std::move(value), outcome.value);
    return outcome;
}

} // namespace tevo
