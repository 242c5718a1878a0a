#pragma once

// What the outcome of one pass of a loop does to the loop, the same in
// both evaluators: a normal end and `next` go on to the next pass; `last`
// ends the loop normally; a return ends it and travels on.

#include "runtime/value/control_flow.h"

namespace tevo {

// Whether the pass's outcome ends the loop; `kind` is then the loop's.
[[gnu::always_inline]] inline bool ends_loop(ControlFlow::Kind& kind) {
    switch (kind) {
    case ControlFlow::Kind::Break: kind = ControlFlow::Kind::Normal; return true;
    case ControlFlow::Kind::Return: return true;
    case ControlFlow::Kind::Normal:
    case ControlFlow::Kind::Continue: return false;
    }
    return false;
}

// The same for an outcome that carries its value.
[[gnu::always_inline]] inline bool ends_loop(ControlFlow& flow) {
    if (flow.kind == ControlFlow::Kind::Break) {
        flow = ControlFlow::normal();
        return true;
    }
    return ends_loop(flow.kind);
}

} // namespace tevo
