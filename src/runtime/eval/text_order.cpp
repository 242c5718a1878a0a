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

Result<Value> eval_text_order(Runtime& runtime, const Binary* node, const EnvRef& scope) {
    const bool lower = lower_cases_first(node->op);
    const bool three_way =
        node->op == BinaryOp::TextCompare || node->op == BinaryOp::TextCompareFold;
    Value left = TRY(runtime.eval_expression(node->left, scope));
    // "cmp" turns the left operand into text before it evaluates the right
    // one; the other comparisons evaluate both first.
    std::optional<OperandText> left_text;
    if (three_way)
        left_text = TRY(operand_text(runtime, left, lower));
    Value right = TRY(runtime.eval_expression(node->right, scope));
    if (!three_way)
        left_text = TRY(operand_text(runtime, left, lower));
    OperandText right_text = TRY(operand_text(runtime, right, lower));

    // string_view compares bytes as unsigned characters.
    int order = left_text->view().compare(right_text.view());
    switch (node->op) {
    case BinaryOp::TextEqual:
    case BinaryOp::TextEqualFold: return Value::boolean(order == 0);
    case BinaryOp::TextNotEqual:
    case BinaryOp::TextNotEqualFold: return Value::boolean(order != 0);
    case BinaryOp::TextGreater:
    case BinaryOp::TextGreaterFold: return Value::boolean(order > 0);
    case BinaryOp::TextGreaterEqual:
    case BinaryOp::TextGreaterEqualFold: return Value::boolean(order >= 0);
    case BinaryOp::TextLess:
    case BinaryOp::TextLessFold: return Value::boolean(order < 0);
    case BinaryOp::TextLessEqual:
    case BinaryOp::TextLessEqualFold: return Value::boolean(order <= 0);
    default: return Value::number(order < 0 ? -1 : order > 0 ? 1 : 0);
    }
}

} // namespace tevo::runtime
