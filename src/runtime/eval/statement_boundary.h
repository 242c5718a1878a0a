#pragma once

// The work between two statements of a list, the same in both evaluators:
// a return a do-expression left pending for the running function ends the
// list with its value; else the deferred clean-up runs when it has work
// (whose own test counts the boundary, so it is asked once per boundary).

#include "runtime/eval/eval_runtime.h"

#include <optional>

namespace tevo {

[[gnu::always_inline]] inline Result<std::optional<Value>>
statement_boundary(EvalRuntime& runtime) {
    EvalState& state = runtime.eval_state();
    if (state.functions.pending_return) [[unlikely]] {
        if (std::optional<Value> returned = state.functions.take_pending_return())
            return returned;
    }
    if (state.deferred_cleanup.queue->has_work()) [[unlikely]]
        TRY(runtime.run_deferred_cleanup());
    return std::optional<Value>();
}

} // namespace tevo
