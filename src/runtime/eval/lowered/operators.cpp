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
// `>>`): two numbers, which need nothing taken, by the kernels.
Result<double> bits_of_numbers(BinaryOp op, double left, double right) {
    if (op == BinaryOp::ShiftLeft || op == BinaryOp::ShiftRight)
        return runtime::shift_number(op, std::trunc(left), TRY(runtime::shift_count(right)));
    return runtime::bitwise_number(op, left, right);
}

// An operand of such an operator, evaluated: its number when taking it
// as a number would leave it as it is (a plain number, or the number of a
// nested bitwise operator or shift), else its value.
struct BitsOperand {
    std::optional<double> number;
    Value value;

    Value as_value() const { return number ? Value::number(*number) : value; }
};

Result<BitsOperand> bits_of(const Expr& node, EvalRuntime& runtime, Frame& frame);

Result<BitsOperand> bits_operand(const Expr* operand, EvalRuntime& runtime, Frame& frame) {
    double number;
    if (number_running_nothing(*operand, frame, number))
        return BitsOperand{number, Value()};
    if (operand->number_at == Expr::NumberAt::Bits)
        return bits_of(*operand, runtime, frame);
    if (std::optional<double> number = TRY(plain_number_at(operand, runtime, frame)))
        return BitsOperand{number, Value()};
    return BitsOperand{std::nullopt, TRY(run(operand, runtime, frame))};
}

// Both values, left first, then the operator: on numbers by the kernels,
// on anything else by the operator's own evaluation.
Result<BitsOperand> bits_of(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    BitsOperand left = TRY(bits_operand(node.first, runtime, frame));
    BitsOperand right = TRY(bits_operand(node.second, runtime, frame));
    if (left.number && right.number)
        return BitsOperand{TRY(bits_of_numbers(node.binary_op, *left.number, *right.number)),
                           Value()};
    Value value =
        node.op == Op::Shift
            ? TRY(runtime.eval_shift(node.binary_op, left.as_value(), right.as_value()))
            : TRY(runtime.eval_bitwise(node.binary_op, left.as_value(), right.as_value()));
    if (value.is_number())
        return BitsOperand{value.as_number(), Value()};
    return BitsOperand{std::nullopt, std::move(value)};
}

} // namespace

bool bits_running_nothing(const Expr& node, Frame& frame, double& number) {
    double left;
    double right;
    if (!number_running_nothing(*node.first, frame, left) ||
        !number_running_nothing(*node.second, frame, right))
        return false;
    if (node.binary_op == BinaryOp::ShiftLeft || node.binary_op == BinaryOp::ShiftRight) {
        // A count the shift refuses is left to its evaluation, which fails.
        double count = std::trunc(right);
        if (!std::isfinite(count) || count < 0)
            return false;
        number = runtime::shift_number(node.binary_op, std::trunc(left), count);
        return true;
    }
    number = runtime::bitwise_number(node.binary_op, left, right);
    return true;
}

Result<bool> logical_holds(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::logical_holds(FastOperands{runtime, frame}, node.binary_op, node);
}

namespace operations {

Result<Value> bitwise(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    double number;
    if (number_running_nothing(node, frame, number)) [[likely]]
        return Value::number(number);
    BitsOperand bits = TRY(bits_of(node, runtime, frame));
    return bits.number ? Value::number(*bits.number) : std::move(bits.value);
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
    return runtime::divisibility_on(node.binary_op, divisor, dividend);
}

Result<Value> logical(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    return runtime::logical_value(FastOperands{runtime, frame}, node.binary_op, node);
}

} // namespace operations

} // namespace tevo::lowered
