#pragma once

// A for loop's steps in lowered nodes (loop_order.h): each pass runs the
// body's list in a scope (or a level of slots) of its own that binds the
// loop variable first; the passes run in the slot frame's scopes, made
// once before them, when every pass would make them.

#include "runtime/eval/loop_order.h"
#include "runtime/eval/lowered/nodes.h"

namespace tevo::lowered {

// A pass's scope has cells (ScopeShape) when `kWithCells`.
template <bool kWithCells = false>
struct LoweredForLoop : FlowOutcomes {
    const Stmt& loop;
    EvalRuntime& runtime;

    [[gnu::always_inline]] Result<Value> iterable() { return run(loop.expression, runtime, frame); }
    [[gnu::always_inline]] ScopesForLoop passes() { return ScopesForLoop(loop, frame); }
    [[gnu::always_inline]] Flow pass(Value item) {
        const Block& body = *loop.block;
        // The binding takes the item: nothing else here holds it.
        if (!frame.slots) {
            Frame iteration(Environment::make(frame.scope), frame);
            iteration.scope->define_with_storage(ast::as<ast::ForStatement>(loop.source)->variable,
                                                 std::move(item), body.shape->is_mutable[0], false);
            return iteration.leave_scope(runtime, iteration.scope,
                                         run_list(body.list, runtime, iteration));
        }
        if constexpr (kWithCells) {
            frame.open_with_cells(runtime, *body.shape);
            frame.bind_in_cells(0, stored(std::move(item)));
            return frame.close_with_cells(runtime, run_list(body.list, runtime, frame));
        }
        frame.open(*body.shape);
        if (item.is_number())
            frame.bind_number(0, item.as_number());
        else
            frame.bind(0, stored(std::move(item)));
        Flow outcome = run_list(body.list, runtime, frame);
        if (frame.close_plainly(*runtime.eval_state().demolishable_objects)) [[likely]]
            return outcome;
        return frame.close(runtime, outcome);
    }
    [[gnu::always_inline]] Flow otherwise() {
        return loop.alternate ? loop.alternate->run(*loop.alternate, runtime, frame) : normal();
    }
};

} // namespace tevo::lowered
