// The class tests as operators: instanceof and does take two values; can
// takes a value and a method name, which the right operand spells rather
// than computes when it is a name or a string literal.

#include "runtime/eval/binary_operators.h"

#include <fmt/format.h>

namespace tevo::runtime {

using namespace ast;

Result<Value> eval_class_test(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    Value left = TRY(runtime.eval_expression(node->left, scope));
    if (node->op == BinaryOp::Can) {
        std::string name = TRY(runtime.member_name_operand(node->right, scope));
        return Value::boolean(runtime.value_can_method(left, name));
    }
    Value right = TRY(runtime.eval_expression(node->right, scope));
    if (node->op == BinaryOp::InstanceOf)
        return Value::boolean(runtime.value_instanceof(left, right));
    if (node->op == BinaryOp::Does)
        return Value::boolean(runtime.value_does_trait(left, right));
    return TevoCoreError::runtime(
        fmt::format("unsupported binary operator '{}'", node->op_text.view()));
}

} // namespace tevo::runtime
