#pragma once

// The families of binary operators that EvalRuntime::eval_binary hands on to
// their own files. Each evaluates the node's operands itself, in the order
// its operators prescribe.

#include "front/ast.h"
#include "front/operator_kernels.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/value/integer_view.h"

#include <cmath>
#include <optional>

namespace tevo::runtime {

// The pure kernels, shared with constant folding.
using ::tevo::arithmetic_number;
using ::tevo::numeric_order_holds;
using ::tevo::remainder_of;
using ::tevo::shift_number;
using ::tevo::three_way_number;

// `&`, `|` and `^` on two numbers, through their integer views.
inline double bitwise_number(BinaryOp op, double left, double right) {
    return static_cast<double>(bitwise_integer(op, int64_view(left), int64_view(right)));
}

// A shift's count of bits, taken from the number the right operand gives;
// refused when it is not a whole non-negative number.
[[gnu::cold]] TevoCoreError shift_count_refused();
inline Result<double> shift_count(double count) {
    count = std::trunc(count);
    if (!std::isfinite(count) || count < 0) [[unlikely]]
        return shift_count_refused();
    return count;
}

// The arithmetic a compound assignment does to a number; none for the
// other assignments.
inline std::optional<BinaryOp> compound_arithmetic(AssignOp op) {
    switch (op) {
    case AssignOp::Add: return BinaryOp::Add;
    case AssignOp::Subtract: return BinaryOp::Subtract;
    case AssignOp::Multiply: return BinaryOp::Multiply;
    case AssignOp::Divide: return BinaryOp::Divide;
    case AssignOp::Power: return BinaryOp::Power;
    default: return std::nullopt;
    }
}

// Numeric order once both operands are numbers.
inline Value numeric_order_on(BinaryOp op, double left, double right) {
    return Value::boolean(numeric_order_holds(op, left, right));
}

// "divides" and "∤" once both numbers are taken, the left operand being
// the divisor: whether it divides, or for "∤" the remainder itself, truthy
// exactly when the divisor does not divide.
inline Value divisibility_on(BinaryOp op, double divisor, double dividend) {
    double remainder = remainder_of(dividend, divisor);
    if (op == BinaryOp::Divides)
        return Value::boolean(remainder == 0);
    return Value::number(remainder);
}

// Whether an equality operator holds between its evaluated operands.
Result<bool> equality_between(EvalRuntime& runtime, BinaryOp op, const Value& left,
                              const Value& right);

// `_=` building a String that nothing else holds: the right side's text
// (a String's or a Number's) appended where the String is, instead of a
// copy of both. False when the general concatenation is to run instead.
Result<bool> append_in_place(EvalRuntime& runtime, Value& text, const Value& more);

// "and", "or", "xor", "nor", "xnor", "nand", "onlyif", "butnot" and their
// value-preserving "?" forms.
Result<Value> eval_logical(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope);

// Membership, the set operators and the set relations.
Result<Value> eval_set_operator(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope);

// instanceof, does and can.
Result<Value> eval_class_test(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope);

// The pipes, which bind the topic ^^ for their other operand.
Result<Value> eval_pipe(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope);

// The text comparisons, case-sensitive and not, and the three-way "cmp".
Result<Value> eval_text_order(EvalRuntime& runtime, const ast::Binary* node, const EnvRef& scope);

// "cmp" and "cmpi", which take the left operand's text before evaluating
// the right operand.
inline bool is_three_way_text_order(BinaryOp op) {
    return op == BinaryOp::TextCompare || op == BinaryOp::TextCompareFold;
}

// The comparison of operands that are not both plain Strings, or of a
// case-insensitive form: each taken as text, left first (text_order.cpp).
Result<bool> converted_text_order_holds(EvalRuntime& runtime, BinaryOp op, const Value& left,
                                        const Value& right);

// Whether a text comparison other than the three-way ones holds between
// its evaluated operands. Two Strings compare where they lie, here, so
// that a character walk's comparison with a literal is a few instructions.
inline Result<bool> text_order_holds(EvalRuntime& runtime, BinaryOp op, const Value& left,
                                     const Value& right) {
    if (left.is_string() && right.is_string() && !lower_cases_first(op)) [[likely]]
        return ::tevo::text_order_holds(op, left.text(), right.text());
    return converted_text_order_holds(runtime, op, left, right);
}

// The numbers of `start ... end`, both ends included, counting up or down.
struct NumberRange {
    int64_t start;
    uint64_t span; // how many steps from start to end
    bool upwards;

    int64_t at(uint64_t step) const {
        return upwards ? static_cast<int64_t>(static_cast<uint64_t>(start) + step)
                       : static_cast<int64_t>(static_cast<uint64_t>(start) - step);
    }
};

// The range between two ends, each taken as a whole number; refused when
// too large to build.
Result<NumberRange> number_range(double start, double end);

// The Array of a range's numbers.
Value range_array(const NumberRange& range);

// Evaluates a range's ends (left, then right, each coerced to a whole
// number) and refuses ranges too large to build.
Result<NumberRange> eval_range_bounds(EvalRuntime& runtime, const ast::Binary* node,
                                      const EnvRef& scope);

} // namespace tevo::runtime
