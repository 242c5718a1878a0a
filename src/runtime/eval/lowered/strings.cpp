// Lowered operations on texts: concatenation, the text comparisons and
// `_=` on a local kept in a slot, each as the tree walker does it.

#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/operands.h"

namespace tevo::lowered {

using ast::as;

Result<bool> text_comparison_holds(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::with_both_values(
        NodeOperands{runtime, frame}, node, [&](const Value& left, const Value& right) {
            return runtime::text_order_holds(runtime, as<ast::Binary>(node.source)->op, left,
                                             right);
        });
}

namespace operations {

Result<Value> concat(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::with_both_values(NodeOperands{runtime, frame}, node,
                                     [&](const Value& left, const Value& right) -> Result<Value> {
                                         return runtime.concat_values(left, right);
                                     });
}

Result<Value> text_order(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return Value::boolean(TRY(text_comparison_holds(node, runtime, frame)));
}

// `name _= value` on a local in its slot: a String there that nothing else
// holds grows where it is, as the general assignment grows a binding's;
// every other case is the general assignment's, in the frame's scope.
Result<Value> append_local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (frame.slots) [[likely]]
        if (Place slot = slot_place(node, frame); slot.grows_text()) [[likely]]
            if (TRY(runtime::append_in_place(runtime, slot.value, right)))
                return slot.value;
    BackToSlots back(frame);
    return runtime.assign(as<ast::Assignment>(node.source), std::move(right), frame.environment());
}

} // namespace operations

} // namespace tevo::lowered
