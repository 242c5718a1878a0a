#pragma once

// The logical words, in the order both evaluators run them. Each has a
// Boolean form and a "?" form that yields one of its operands where it
// can; the truthiness of either form's result is the logical function the
// word names. Which operands are evaluated, and in which order their
// truthiness is asked (a to_Boolean method may run there), is part of each
// word's meaning: no operand is evaluated twice and no truthiness is asked
// twice.
//
// The operands come in as the operand orders (operands.h) take them, with
// one more shortcut where the evaluator has it:
//   Result<bool> truth(Operand)  the operand evaluated and its truthiness
//       asked, without keeping its value.

#include "runtime/eval/binary_operators.h"

#include <fmt/format.h>

namespace tevo::runtime {

// The truth of an operand: evaluated, then its truthiness asked.
template <typename Operands, typename Operand>
[[gnu::always_inline]] inline Result<bool> operand_truth(const Operands& operands,
                                                         Operand operand) {
    if constexpr (requires { operands.truth(operand); })
        return operands.truth(operand);
    else {
        Value value = TRY(operands.value(operand));
        return operands.runtime.value_is_truthy(value);
    }
}

// Whether a Boolean logical word makes its Boolean from its operands'
// truths alone (the "?" forms give an operand instead).
inline bool is_boolean_logical(BinaryOp op) {
    return facts(op).kernel == OperatorKernel::Logical;
}

// Whether the operation is a logical word, in either form.
inline bool is_logical_word(BinaryOp op) {
    switch (op) {
    case BinaryOp::AndValue:
    case BinaryOp::OrValue:
    case BinaryOp::XorValue:
    case BinaryOp::NorValue:
    case BinaryOp::XnorValue:
    case BinaryOp::NandValue:
    case BinaryOp::OnlyIfValue:
    case BinaryOp::ButNotValue: return true;
    default: return is_boolean_logical(op);
    }
}

// The truth of a Boolean logical word: the left operand's truth, then the
// right one's unless the left one decides.
template <typename Operands, typename Node>
Result<bool> logical_holds(const Operands& operands, BinaryOp op, const Node& node) {
    bool left = TRY(operand_truth(operands, operands.left(node)));
    if (std::optional<bool> decided = decided_by_left(op, left))
        return *decided;
    return logical_truth(op, left, TRY(operand_truth(operands, operands.right(node))));
}

// The value of any logical word.
template <typename Operands, typename Node>
Result<Value> logical_value(const Operands& operands, BinaryOp op, const Node& node) {
    if (is_boolean_logical(op))
        return Value::boolean(TRY(logical_holds(operands, op, node)));
    auto truth = [&](const Value& value) { return operands.runtime.value_is_truthy(value); };
    auto right = [&]() { return operands.value(operands.right(node)); };
    Value left = TRY(operands.value(operands.left(node)));
    switch (op) {
    case BinaryOp::AndValue:
        if (!TRY(truth(left)))
            return left;
        return right();
    case BinaryOp::OrValue:
        if (TRY(truth(left)))
            return left;
        return right();
    case BinaryOp::OnlyIfValue:
        if (!TRY(truth(left)))
            return Value::boolean(true);
        return right();
    case BinaryOp::ButNotValue:
        if (!TRY(truth(left)))
            return left;
        if (TRY(truth(TRY(right()))))
            return Value::boolean(false);
        return left;
    // The "?" forms that always need both: both operands, then their truth.
    case BinaryOp::NorValue: {
        Value other = TRY(right());
        bool l = TRY(truth(left));
        bool r = TRY(truth(other));
        if (!l)
            return r ? std::move(left) : Value::boolean(true);
        return r ? Value::boolean(false) : std::move(other);
    }
    case BinaryOp::XorValue: {
        Value other = TRY(right());
        bool l = TRY(truth(left));
        bool r = TRY(truth(other));
        if (l && !r)
            return left;
        if (r && !l)
            return other;
        return Value::boolean(false);
    }
    case BinaryOp::XnorValue: {
        Value other = TRY(right());
        if (TRY(truth(left)))
            return other;
        return TRY(truth(other)) ? std::move(left) : Value::boolean(true);
    }
    case BinaryOp::NandValue: {
        Value other = TRY(right());
        bool l = TRY(truth(left));
        bool r = TRY(truth(other));
        if (l)
            return Value::boolean(!r);
        return r ? std::move(other) : Value::boolean(true);
    }
    default: break;
    }
    return TevoCoreError::runtime(
        fmt::format("unsupported binary operator '{}'", facts(op).canonical));
}

} // namespace tevo::runtime
