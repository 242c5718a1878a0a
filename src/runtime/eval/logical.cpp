// The logical words on the tree walker: the order of logical_order.h over
// syntax tree operands.

#include "runtime/eval/logical_order.h"
#include "runtime/eval/operands.h"

namespace tevo::runtime {

Result<Value> eval_logical(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope) {
    return logical_value(ScopeOperands{runtime, scope}, node->op, *node);
}

} // namespace tevo::runtime
