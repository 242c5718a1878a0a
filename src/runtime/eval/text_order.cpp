// Text comparisons: "eq", "ne", "gt", "ge", "lt", "le", their
// case-insensitive forms ending in "i", and the three-way "cmp" and
// "cmpi". Texts compare by their UTF-8 bytes, unsigned; the
// case-insensitive forms lower-case both sides first.

#include "runtime/eval/binary_operators.h"
#include "common/text_case.h"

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

Result<OperandText> operand_text(Runtime& runtime, const Value& value, bool lower) {
    if (value.is_string())
        return lower ? OperandText{lower_case(value.text())} : OperandText{{}, &value};
    std::string text = TRY(runtime.value_to_operator_string(value));
    return OperandText{lower ? lower_case(text) : std::move(text)};
}

bool lower_cases_first(BinaryOp op) {
    switch (op) {
    case BinaryOp::TextEqualFold:
    case BinaryOp::TextNotEqualFold:
    case BinaryOp::TextGreaterFold:
    case BinaryOp::TextGreaterEqualFold:
    case BinaryOp::TextLessFold:
    case BinaryOp::TextLessEqualFold:
    case BinaryOp::TextCompareFold: return true;
    default: return false;
    }
}

} // namespace

Result<bool> text_order_holds(Runtime& runtime, BinaryOp op, const Value& left, const Value& right) {
    const bool lower = lower_cases_first(op);
    OperandText left_text = TRY(operand_text(runtime, left, lower));
    OperandText right_text = TRY(operand_text(runtime, right, lower));
    // string_view compares bytes as unsigned characters.
    int order = left_text.view().compare(right_text.view());
    switch (op) {
    case BinaryOp::TextEqual:
    case BinaryOp::TextEqualFold: return order == 0;
    case BinaryOp::TextNotEqual:
    case BinaryOp::TextNotEqualFold: return order != 0;
    case BinaryOp::TextGreater:
    case BinaryOp::TextGreaterFold: return order > 0;
    case BinaryOp::TextGreaterEqual:
    case BinaryOp::TextGreaterEqualFold: return order >= 0;
    case BinaryOp::TextLess:
    case BinaryOp::TextLessFold: return order < 0;
    case BinaryOp::TextLessEqual:
    case BinaryOp::TextLessEqualFold: return order <= 0;
    default: return false;
    }
}

Result<Value> eval_text_order(Runtime& runtime, const Binary* node, const EnvRef& scope) {
    Value left = TRY(runtime.eval_expression(node->left, scope));
    if (!is_three_way_text_order(node->op)) {
        Value right = TRY(runtime.eval_expression(node->right, scope));
        return Value::boolean(TRY(text_order_holds(runtime, node->op, left, right)));
    }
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
