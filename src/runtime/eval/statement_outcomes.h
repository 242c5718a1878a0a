#pragma once

// How an evaluator's statements end, as the kernels that order statements
// (statement_list.h, loop_order.h) see it. Its outcomes give
//   Outcome                            the type a statement ends with;
//   normal(), failed(error), returning(value)
//                                      the outcomes made so;
//   goes_on(outcome)                   whether a statement list goes on
//                                      after it: only a normal end does;
//   ends_loop(outcome)                 whether a loop ends after a pass that
//                                      ended so: an error does, and the
//                                      loop outcome (loop_outcome.h) decides
//                                      the rest, `last` made a normal end.
// The tree walker's outcome carries its error and its returned value; a
// lowered statement's is a plain Flow, and leaves both in its frame
// (lowered/nodes.h).

#include "common/result.h"
#include "runtime/eval/loop_outcome.h"
#include "runtime/value/control_flow.h"

namespace tevo {

struct ControlFlowOutcomes {
    using Outcome = Result<ControlFlow>;

    static Outcome normal() { return ControlFlow::normal(); }
    static Outcome failed(TevoCoreError&& error) { return std::move(error); }
    static Outcome returning(Value&& value) { return ControlFlow::returning(std::move(value)); }
    static bool goes_on(const Outcome& outcome) {
        return !outcome.is_error() && outcome.value().is_normal();
    }
    static bool ends_loop(Outcome& outcome) {
        return outcome.is_error() || tevo::ends_loop(outcome.value());
    }
};

} // namespace tevo
