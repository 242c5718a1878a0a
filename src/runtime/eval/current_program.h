#pragma once

// Makes a tree current while code from it runs (closures and Refs made
// there keep that tree alive), restoring the previous one afterwards.

#include "runtime/eval/eval_runtime.h"

namespace tevo {

class CurrentProgramScope {
public:
    CurrentProgramScope(EvalRuntime& runtime, const ProgramRef& program) : m_runtime(runtime) {
        if (program && program != runtime.eval_state().current_program) {
            m_saved = runtime.current_program();
            m_switched = true;
            runtime.set_current_program(program);
        }
    }
    CurrentProgramScope(const CurrentProgramScope&) = delete;
    CurrentProgramScope& operator=(const CurrentProgramScope&) = delete;
    ~CurrentProgramScope() {
        if (m_switched)
            m_runtime.set_current_program(std::move(m_saved));
    }

private:
    EvalRuntime& m_runtime;
    ProgramRef m_saved;
    bool m_switched = false;
};

} // namespace tevo
