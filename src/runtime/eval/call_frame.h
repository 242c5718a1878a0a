#pragma once

// What every call of a user function does around its body, whichever
// evaluator runs the body: a dynamic-scope layer, one level of function
// nesting, the running method on the method stack (a method's call), and
// the function's program made current while the body runs and its call
// scope is left; then the outcome checked against the declared return
// type. A call opens a CallFrame, runs its body, leaves its call scope,
// then takes its value from call_result while the frame is still open.

#include "runtime/eval/eval_runtime.h"
#include "runtime/value/function.h"

#include <new>
#include <utility>

namespace tevo {

// The steps are written once, for both kinds of frame: each is observable
// (the layer is where a native called from the body sets properties, the
// nesting is where a do-expression's `return` waits, the method stack is
// where the next method is looked for, the program is what closures made
// in the body keep alive), so the two must not drift apart. `kRunsMethod`
// is false for the frame a lowered call site opens around a plain function
// it calls directly, which has no method to push and takes no test for one.
template <bool kRunsMethod>
class BasicCallFrame {
public:
    BasicCallFrame(EvalRuntime& runtime, const FunctionValue& function,
                   const Ref<MethodValue>& method)
        : m_state(runtime.eval_state()) {
        m_state.special_props.open();
        ++m_state.functions.depth;
        if constexpr (kRunsMethod) {
            if (method) {
                m_state.method_stack.push_back(method);
                m_pushed_method = true;
            }
        }
        const ProgramRef& program = function.body->program;
        if (program && program != m_state.current_program) [[unlikely]] {
            new (&m_saved) ProgramRef(std::exchange(m_state.current_program, program));
            m_switched = true;
        }
    }
    BasicCallFrame(const BasicCallFrame&) = delete;
    BasicCallFrame& operator=(const BasicCallFrame&) = delete;
    ~BasicCallFrame() {
        if (m_switched) [[unlikely]] {
            m_state.current_program = std::move(m_saved);
            m_saved.~ProgramRef();
        }
        // A return a do-expression left pending dies with its function.
        m_state.functions.drop_pending_return();
        --m_state.functions.depth;
        if constexpr (kRunsMethod) {
            if (m_pushed_method)
                m_state.method_stack.pop_back();
        }
        m_state.special_props.close();
    }

private:
    EvalState& m_state;
    // The program that was current, while another is (m_switched).
    union {
        ProgramRef m_saved;
    };
    bool m_switched = false;
    bool m_pushed_method = false;
};

// Any call of a user function, a method's included...
using CallFrame = BasicCallFrame<true>;
// ...and a plain function's (neither a method nor async).
using PlainCallFrame = BasicCallFrame<false>;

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
