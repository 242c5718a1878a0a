// `for (name in items)` over anything but a written range, in the order
// the tree walker runs it (loop_order.h).

#include "runtime/eval/lowered/for_loops.h"

namespace tevo::lowered {

namespace operations {

Flow item_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    LoweredForLoop loop{{frame}, node, runtime};
    return for_each_item(loop, runtime);
}

} // namespace operations

} // namespace tevo::lowered
