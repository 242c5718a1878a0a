// `for (name in items)` over anything but a written range, in the order
// the tree walker runs it (loop_order.h).

#include "runtime/eval/lowered/for_loops.h"

namespace tevo::lowered {

namespace operations {

namespace {

// Passes whose scopes have cells, apart from the commonest.
[[gnu::noinline]] Flow item_loop_with_cells(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    LoweredForLoop<true> loop{{frame}, node, runtime};
    return for_each_item(loop, runtime);
}

} // namespace

Flow item_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    if (node.block->shape->with_cells) [[unlikely]]
        return item_loop_with_cells(node, runtime, frame);
    LoweredForLoop<> loop{{frame}, node, runtime};
    return for_each_item(loop, runtime);
}

} // namespace operations

} // namespace tevo::lowered
