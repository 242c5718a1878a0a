#pragma once

// What CallFrame does around the body of a plain function (neither a
// method nor async), the kind a lowered call site calls directly: the same
// steps in the same order, with the evaluator's state taken once and no
// method to put on the method stack.

#include "runtime/eval/eval_runtime.h"
#include "runtime/value/function.h"

#include <utility>

namespace tevo {

class PlainCallFrame {
public:
    PlainCallFrame(EvalRuntime& runtime, const FunctionValue& function)
        : m_state(runtime.eval_state()) {
        m_state.special_props.open();
        ++m_state.functions.depth;
        const ProgramRef& program = function.body->program;
        if (program && program != m_state.current_program) [[unlikely]] {
            new (&m_saved) ProgramRef(std::exchange(m_state.current_program, program));
            m_switched = true;
        }
    }
    PlainCallFrame(const PlainCallFrame&) = delete;
    PlainCallFrame& operator=(const PlainCallFrame&) = delete;
    ~PlainCallFrame() {
        if (m_switched) [[unlikely]] {
            m_state.current_program = std::move(m_saved);
            m_saved.~ProgramRef();
        }
        // A return a do-expression left pending dies with its function.
        m_state.functions.drop_pending_return();
        --m_state.functions.depth;
        m_state.special_props.close();
    }

private:
    EvalState& m_state;
    // The program that was current, while another is (m_switched).
    union {
        ProgramRef m_saved;
    };
    bool m_switched = false;
};

} // namespace tevo
