// The operators lowered bodies run beside arithmetic and comparisons:
// bitwise operators, shifts, three-way order, divisibility and the logical
// words, in the orders both evaluators share (operands.h,
// logical_order.h). Kept apart from the commonest nodes' code
// (execution.cpp), whose inlining they would otherwise crowd.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/logical_order.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/operands.h"

#include <cmath>

namespace tevo::lowered {

namespace {

// A lowered body's operands with the shortcuts of execution.cpp.
struct FastOperands : NodeOperands {
    Result<double> number(const Expr* operand) const { return number_at(operand, runtime, frame); }
    Result<std::optional<double>> plain_number(const Expr* operand) const {
        return plain_number_at(operand, runtime, frame);
    }
    Result<bool> truth(const Expr* operand) const { return truth_at(operand, runtime, frame); }
};

// The operators that take both operands as they are (`&`, `|`, `^`, `<<`,
// `>>`), once the left one's number is taken if it was at hand: both
// values, left first, to the operator's own evaluation.
Result<Value> bits_of_values(const Expr& node, std::optional<double> left, EvalRuntime& runtime,
                             Frame& frame) {
    Value l = left ? Value::number(*left) : TRY(run(node.first, runtime, frame));
    Value r = TRY(run(node.second, runtime, frame));
    if (node.run == operations::shift)
        return runtime.eval_shift(node.op, l, r);
    return runtime.eval_bitwise(node.op, l, r);
}

// ...which two plain numbers (plain_number) give without a Value on the
// way.
Result<double> bits_of_numbers(BinaryOp op, double left, double right) {
    if (op == BinaryOp::ShiftLeft || op == BinaryOp::ShiftRight)
        return runtime::shift_number(op, std::trunc(left), TRY(runtime::shift_count(right)));
    return runtime::bitwise_number(op, left, right);
}

// Both operands' numbers when both are plain; none, with the left one's
// number kept in `left` if it was, otherwise.
Result<std::optional<double>> plain_bits(const Expr& node, std::optional<double>& left,
                                         EvalRuntime& runtime, Frame& frame) {
    left = TRY(plain_number_at(node.first, runtime, frame));
    if (!left)
        return std::optional<double>();
    std::optional<double> right = TRY(plain_number_at(node.second, runtime, frame));
    if (!right)
        return std::optional<double>();
    return std::optional<double>(TRY(bits_of_numbers(node.op, *left, *right)));
}

} // namespace

Result<double> bits_number(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    std::optional<double> left;
    if (std::optional<double> number = TRY(plain_bits(node, left, runtime, frame)))
        return *number;
    Value value = TRY(bits_of_values(node, left, runtime, frame));
    if (value.is_number()) [[likely]]
        return value.as_number();
    return runtime.value_to_number(value);
}

Result<bool> logical_holds(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::logical_holds(FastOperands{runtime, frame}, node.op, node);
}

namespace operations {

Result<Value> bitwise(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    std::optional<double> left;
    if (std::optional<double> number = TRY(plain_bits(node, left, runtime, frame)))
        return Value::number(*number);
    return bits_of_values(node, left, runtime, frame);
}

Result<Value> shift(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return bitwise(node, runtime, frame);
}

Result<Value> three_way(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [left, right] = TRY(runtime::numbers_in_turn(FastOperands{runtime, frame}, node));
    return Value::number(runtime::three_way_number(left, right));
}

Result<Value> divisibility(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    auto [divisor, dividend] = TRY(runtime::numbers_in_turn(FastOperands{runtime, frame}, node));
    return runtime::divisibility_on(node.op, divisor, dividend);
}

Result<Value> logical(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::logical_value(FastOperands{runtime, frame}, node.op, node);
}

} // namespace operations

} // namespace tevo::lowered
