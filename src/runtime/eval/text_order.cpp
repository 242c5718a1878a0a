// Text comparisons: "eq", "ne", "gt", "ge", "lt", "le", their
// case-insensitive forms ending in "i", and the three-way "cmp" and
// "cmpi". Texts compare by their UTF-8 bytes, unsigned; the
// case-insensitive forms lower-case both sides first.

#include "common/text_case.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/operands.h"

#include <optional>

namespace tevo::runtime {

using namespace ast;

namespace {

// The text of an operand. A plain String compared as it is lends its text
// instead of copying it; the Value it points at outlives the comparison.
struct OperandText {
    std::string owned;
    const Value* borrowed = nullptr;
    std::string_view view() const { return borrowed ? borrowed->text() : std::string_view(owned); }
};

Result<OperandText> operand_text(EvalRuntime& runtime, const Value& value, bool lower) {
    if (value.is_string())
        return lower ? OperandText{lower_case(value.text())} : OperandText{{}, &value};
    std::string text = TRY(runtime.value_to_operator_string(value));
    return OperandText{lower ? lower_case(text) : std::move(text)};
}

} // namespace

Result<bool> converted_text_order_holds(EvalRuntime& runtime, BinaryOp op, const Value& left,
                                        const Value& right) {
    const bool lower = lower_cases_first(op);
    OperandText left_text = TRY(operand_text(runtime, left, lower));
    OperandText right_text = TRY(operand_text(runtime, right, lower));
    return ::tevo::text_order_holds(op, left_text.view(), right_text.view());
}

Result<Value> eval_text_order(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    if (!is_three_way_text_order(node->op)) {
        return with_both_values(ScopeOperands{runtime, scope}, *node,
                                [&](const Value& left, const Value& right) -> Result<Value> {
                                    return Value::boolean(
                                        TRY(text_order_holds(runtime, node->op, left, right)));
                                });
    }
    Value left = TRY(runtime.eval_expression(node->left, scope));
    // "cmp" turns the left operand into text before it evaluates the right
    // one; the other comparisons evaluate both first.
    const bool lower = lower_cases_first(node->op);
    OperandText left_text = TRY(operand_text(runtime, left, lower));
    Value right = TRY(runtime.eval_expression(node->right, scope));
    OperandText right_text = TRY(operand_text(runtime, right, lower));
    int order = left_text.view().compare(right_text.view());
    return Value::number(order < 0 ? -1 : order > 0 ? 1 : 0);
}

} // namespace tevo::runtime
