// Binary operators: the dispatch on the operation that the node's spelling
// was resolved to, and the operators that compute with numbers (arithmetic,
// equality, numeric order, three-way comparison, divisibility, ranges).
// Every spelling of an operation, as written or canonical, resolves to the
// same operation, so the choice never compares texts.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/logical_order.h"
#include "runtime/eval/operands.h"
#include "runtime/value/integer_view.h"
#include "runtime/value/records.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo {

using namespace ast;
using runtime::equality_holds;
using runtime::numbers_after_both;
using runtime::numbers_in_turn;
using runtime::ScopeOperands;

namespace {

// A range holds at most this many numbers; larger ones fail instead of
// exhausting memory.
constexpr uint64_t kMaxRangeElements = 100'000'000;

// The pure kernel in arithmetic_number is shared with constant folding, so a change to it alters
// folded expressions as well as evaluated ones. A failure in either operand returns here before
// the kernel runs.
Result<Value> eval_arithmetic(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    auto [left, right] = TRY(numbers_in_turn(ScopeOperands{runtime, scope}, *node));
    return Value::number(runtime::arithmetic_number(node->op, left, right));
}

// The operands come through numbers_after_both, while arithmetic, three-way comparison,
// divisibility and ranges use numbers_in_turn. The helper decides the order of evaluation and
// conversion, which scripts can observe, so the two are not interchangeable.
Result<Value> eval_numeric_order(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    auto [left, right] = TRY(numbers_after_both(ScopeOperands{runtime, scope}, *node));
    return runtime::numeric_order_on(node->op, left, right);
}

Result<Value> eval_equality(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    return Value::boolean(TRY(equality_holds(ScopeOperands{runtime, scope}, node->op, *node)));
}

Result<Value> eval_compare(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    auto [left, right] = TRY(numbers_in_turn(ScopeOperands{runtime, scope}, *node));
    return Value::number(runtime::three_way_number(left, right));
}

// The left operand is the divisor, so the kernel gets the operands in the reverse of the usual
// remainder order. With 5 on the left and 12 on the right the remainder is 2: "divides" gives
// false, and "∤" gives the number 2, which is truthy.
Result<Value> eval_divisibility(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    auto [divisor, dividend] = TRY(numbers_in_turn(ScopeOperands{runtime, scope}, *node));
    return runtime::divisibility_on(node->op, divisor, dividend);
}

// The bounds are checked before the Array is built, so a refused range allocates nothing.
Result<Value> eval_range(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    return runtime::range_array(TRY(runtime::eval_range_bounds(runtime, node, scope)));
}

} // namespace

// Tries the strict operators first, since they must not convert anything, then numbers, then the
// general comparison of values. Both operands are already evaluated, which leaves number
// conversion as the step that can fail here.
Result<bool> runtime::equality_between(EvalRuntime& runtime, BinaryOp op, const Value& left,
                                       const Value& right) {
    if (op == BinaryOp::StrictEqual || op == BinaryOp::StrictNotEqual)
        return strict_equality_holds(op, left.strict_eq(right));
    // Both sides must be numerically comparable to be compared as numbers. If just one is, the
    // pair goes to the fallbacks below, and neither side is converted here.
    if (left.is_numeric_comparable() && right.is_numeric_comparable()) {
        double l = TRY(runtime.value_to_number(left));
        double r = TRY(runtime.value_to_number(right));
        return numeric_equality_holds(op, l, r);
    }
    // The fallbacks differ: "=" coerces, "≠" is strict.
    return op == BinaryOp::NumericEqual ? left.coerced_eq(right) : !left.strict_eq(right);
}

// The span counts steps, not numbers, so the Array holds one more item than the span. For 5 ... 3
// the span is 2 and the items are 5, 4 and 3; for 4 ... 4 the span is 0 and the one item is 4.
Value runtime::range_array(const NumberRange& range) {
    std::vector<Value> items;
    // number_range keeps the span below kMaxRangeElements, which bounds this allocation and keeps
    // the addition from wrapping. A NumberRange filled in by other means must keep the same limit.
    items.reserve(range.span + 1);
    for (uint64_t step = 0; step <= range.span; ++step)
        items.push_back(Value::number(static_cast<double>(range.at(step))));
    return make_array(Kind::Array, std::move(items));
}

// Gives the bounds without building the Array, for a caller that can walk the numbers through
// NumberRange::at.
Result<runtime::NumberRange> runtime::eval_range_bounds(EvalRuntime& runtime, const Binary* node,
                                                        const EnvRef& scope) {
    auto [start, end] = TRY(numbers_in_turn(ScopeOperands{runtime, scope}, *node));
    return number_range(start, end);
}

Result<runtime::NumberRange> runtime::number_range(double start_number, double end_number) {
    int64_t start = runtime::int64_view(start_number);
    int64_t end = runtime::int64_view(end_number);
    // Equal ends count as upwards, with a span of 0.
    bool upwards = start <= end;
    // The subtraction is unsigned because the distance between two int64 values can exceed the
    // signed range. Wrapping still gives the exact distance: for -3 ... 4, 4 minus (2^64 - 3)
    // wraps to 7.
    uint64_t span = upwards ? static_cast<uint64_t>(end) - static_cast<uint64_t>(start)
                            : static_cast<uint64_t>(start) - static_cast<uint64_t>(end);
    // The comparison is >= because a range holds span + 1 numbers: a span of 99,999,999 gives
    // exactly the 100,000,000 allowed, and a span of 100,000,000 is one number too many.
    if (span >= kMaxRangeElements)
        return TevoCoreError::runtime(
            fmt::format("range {} ... {} is too large: it would hold more than {} numbers", start,
                        end, kMaxRangeElements));
    return NumberRange{start, span, upwards};
}

// Dispatches in two stages: by kernel family, then by single operation for what the first switch
// lets through. An operation that neither switch handles ends in the error at the bottom, so a new
// operator needs a case in one of them.
Result<Value> EvalRuntime::eval_binary(const Binary* node, const EnvRef& scope) {
    // The operations with a shared kernel, by the table's family...
    switch (facts(node->op).kernel) {
    case OperatorKernel::Arithmetic: return eval_arithmetic(*this, node, scope);
    case OperatorKernel::NumericEquality:
    case OperatorKernel::StrictEquality: return eval_equality(*this, node, scope);
    case OperatorKernel::NumericOrder: return eval_numeric_order(*this, node, scope);
    case OperatorKernel::TextOrder: return runtime::eval_text_order(*this, node, scope);
    case OperatorKernel::Concat:
        return runtime::with_both_values(
            ScopeOperands{*this, scope}, *node,
            [&](const Value& left, const Value& right) { return concat_values(left, right); });
    case OperatorKernel::Logical: return runtime::eval_logical(*this, node, scope);
    case OperatorKernel::ThreeWay: return eval_compare(*this, node, scope);
    case OperatorKernel::Divisibility: return eval_divisibility(*this, node, scope);
    case OperatorKernel::Shift:
        return runtime::with_both_values(ScopeOperands{*this, scope}, *node,
                                         [&](const Value& left, const Value& right) {
                                             return eval_shift(node->op, left, right);
                                         });
    case OperatorKernel::Bitwise:
        return runtime::with_both_values(ScopeOperands{*this, scope}, *node,
                                         [&](const Value& left, const Value& right) {
                                             return eval_bitwise(node->op, left, right);
                                         });
    default:
        // The "?" forms of the logical words.
        if (runtime::is_logical_word(node->op))
            return runtime::eval_logical(*this, node, scope);
        break;
    }
    // ...then those that need the runtime or take an operand as it is.
    switch (node->op) {
    // These two give a three-way result, not a yes or no, yet share eval_text_order with the
    // TextOrder family above.
    case BinaryOp::TextCompare:
    case BinaryOp::TextCompareFold: return runtime::eval_text_order(*this, node, scope);

    case BinaryOp::Range: return eval_range(*this, node, scope);

    case BinaryOp::In:
    case BinaryOp::NotIn:
    case BinaryOp::Union:
    case BinaryOp::Intersection:
    case BinaryOp::Difference:
    case BinaryOp::SubsetOf:
    case BinaryOp::SupersetOf:
    case BinaryOp::EquivalentOf: return runtime::eval_set_operator(*this, node, scope);

    case BinaryOp::InstanceOf:
    case BinaryOp::Does:
    case BinaryOp::Can: return runtime::eval_class_test(*this, node, scope);

    case BinaryOp::PipeForward:
    case BinaryOp::PipeBackward: return runtime::eval_pipe(*this, node, scope);

    // Both operands are evaluated before the choice between them, so the right side's effects
    // happen whatever the left side holds.
    case BinaryOp::Default:
        return runtime::with_both_values(ScopeOperands{*this, scope}, *node,
                                         [&](const Value& left, const Value& right) {
                                             return eval_default_operator(left, right);
                                         });
    case BinaryOp::Match: {
        Value left = TRY(eval_expression(node->left, scope));
        // The subject becomes text before the pattern is evaluated: a failed conversion keeps the
        // right side from running, and effects of the right side cannot change the subject. The
        // pattern is handed on as a value, not as text.
        std::string subject = TRY(value_to_operator_string(left));
        Value pattern = TRY(eval_expression(node->right, scope));
        return eval_regex_match(subject, pattern);
    }
    case BinaryOp::Path:
    case BinaryOp::PathAll:
    case BinaryOp::PathMaybe: return eval_path_operator(node, scope);

    default: break;
    }
    // The message quotes the operator as the node spells it, not the operation it resolved to.
    return TevoCoreError::runtime(
        fmt::format("unsupported binary operator '{}'", node->op_text.view()));
}

} // namespace tevo
