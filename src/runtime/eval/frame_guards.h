#pragma once

// What a block, a do-expression or a function call pushes onto the
// runtime's stacks, popped however the code ends (normally, by an error,
// by a `return` travelling out).

#include "runtime/eval/eval_runtime.h"

namespace tevo {

// A dynamic-scope property layer for the extent of a block or call.
class SpecialPropsLayer {
public:
    explicit SpecialPropsLayer(EvalRuntime& runtime) : m_runtime(runtime) {
        m_runtime.eval_state().special_props.open();
    }
    SpecialPropsLayer(const SpecialPropsLayer&) = delete;
    SpecialPropsLayer& operator=(const SpecialPropsLayer&) = delete;
    ~SpecialPropsLayer() { m_runtime.eval_state().special_props.close(); }

private:
    EvalRuntime& m_runtime;
};

// One function body running: one level of function nesting, and the
// running method on top of the method stack when the function is one.
class FunctionFrame {
public:
    FunctionFrame(EvalRuntime& runtime, const Ref<MethodValue>& method)
        : m_state(runtime.eval_state()), m_has_method(static_cast<bool>(method)) {
        ++m_state.functions.depth;
        if (method)
            m_state.method_stack.push_back(method);
    }
    FunctionFrame(const FunctionFrame&) = delete;
    FunctionFrame& operator=(const FunctionFrame&) = delete;
    ~FunctionFrame() {
        // A return a do-expression left pending dies with its function.
        m_state.functions.drop_pending_return();
        --m_state.functions.depth;
        if (m_has_method)
            m_state.method_stack.pop_back();
    }

private:
    EvalState& m_state;
    bool m_has_method;
};

// The scope a call is made from, current while the callee runs: `eval`
// reaches its caller's names through it.
class CallerScope {
public:
    CallerScope(EvalRuntime& runtime, const EnvRef& scope) : m_runtime(runtime) {
        m_runtime.eval_state().current_envs.push_back({scope, nullptr});
    }
    CallerScope(EvalRuntime& runtime, lowered::Frame& frame) : m_runtime(runtime) {
        m_runtime.eval_state().current_envs.push_back({EnvRef(), &frame});
    }
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;
    ~CallerScope() { m_runtime.eval_state().current_envs.pop_back(); }

private:
    EvalRuntime& m_runtime;
};

} // namespace tevo
