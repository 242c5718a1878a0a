#pragma once

// The statements of a list run in order, the same in both evaluators,
// which give only how one statement runs: an outcome other than a normal
// end ends the list with it, and after each statement the statement
// boundary's work is done, which may end the list with a pending return.

#include "runtime/eval/statement_boundary.h"
#include "runtime/eval/statement_outcomes.h"

namespace tevo {

template <typename Outcomes, typename Statements, typename Step>
[[gnu::always_inline]] inline typename Outcomes::Outcome
run_statements(Outcomes outcomes, EvalRuntime& runtime, const Statements& statements, Step step) {
    for (const auto* statement : statements) {
        typename Outcomes::Outcome outcome = step(statement);
        if (!outcomes.goes_on(outcome)) [[unlikely]]
            return outcome;
        Result<std::optional<Value>> boundary = statement_boundary(runtime);
        if (boundary.is_error()) [[unlikely]]
            return outcomes.failed(boundary.release_error());
        if (std::optional<Value>& returned = boundary.value()) [[unlikely]]
            return outcomes.returning(std::move(*returned));
    }
    return outcomes.normal();
}

} // namespace tevo
