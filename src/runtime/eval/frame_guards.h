#pragma once

// What a block, a do-expression or a call pushes onto the runtime's
// stacks, popped however the code ends (normally, by an error, by a
// `return` travelling out). A call's own steps are its CallFrame's.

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
