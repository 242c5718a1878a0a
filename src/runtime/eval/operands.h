#pragma once

// The order in which the numeric operators evaluate their operands and take
// them as numbers. Taking an object as a number runs its to_Number method,
// script code that can see the order and can fail, so the order is part of
// each operator's meaning: arithmetic takes each operand as a number right
// after evaluating it, a numeric comparison evaluates both operands before
// taking either, an equality compares both as they were evaluated.
//
// Each order is written here once, for every evaluator. An evaluator hands
// its operands in through an Operands type, which has
//   EvalRuntime& runtime;
//   Operand left(const Node&), right(const Node&)  a binary node's operands,
//       read only when the order comes to each;
//   Result<Value> value(Operand)  the operand evaluated;
// and, where the evaluator knows more of its operands ahead, the shortcuts
//   Result<double> number(Operand)  the operand evaluated and taken as a
//       number, without a Value on the way where it can;
//   Result<std::optional<double>> plain_number(Operand)  for an operand
//       that gives a number with nothing to take (a literal, a local
//       holding a number, arithmetic), that number, evaluated; for any
//       other, nothing evaluated and no number.
// An operand with nothing to take is taken where it is evaluated: nothing
// runs in between that a script could tell apart.

#include "runtime/eval/binary_operators.h"

#include <optional>
#include <type_traits>

namespace tevo::runtime {

struct NumberPair {
    double left;
    double right;
};

// The tree walker's operands: syntax tree nodes evaluated in a scope.
struct ScopeOperands {
    EvalRuntime& runtime;
    const EnvRef& scope;

    static const ast::Expr* left(const ast::Binary& node) { return node.left; }
    static const ast::Expr* right(const ast::Binary& node) { return node.right; }

    Result<Value> value(const ast::Expr* operand) const {
        return runtime.eval_expression(operand, scope);
    }
};

// The number an operand gives: the operand evaluated, then taken as a
// number.
template <typename Operands, typename Operand>
[[gnu::always_inline]] inline Result<double> evaluated_number(const Operands& operands,
                                                              Operand operand) {
    Value value = TRY(operands.value(operand));
    return operands.runtime.value_to_number(value);
}

// ...made the evaluator's own way where it has one.
template <typename Operands, typename Operand>
[[gnu::always_inline]] inline Result<double> operand_number(const Operands& operands,
                                                            Operand operand) {
    if constexpr (requires { operands.number(operand); })
        return operands.number(operand);
    else
        return evaluated_number(operands, operand);
}

// The number of an operand that taking as a number would leave as it is,
// evaluated; for any other operand nothing is evaluated and there is no
// number.
template <typename Operands, typename Operand>
[[gnu::always_inline]] inline Result<std::optional<double>> plain_number(const Operands& operands,
                                                                         Operand operand) {
    if constexpr (requires { operands.plain_number(operand); })
        return operands.plain_number(operand);
    else
        return std::optional<double>();
}

// The operators that take their operands as they are (the text
// comparisons but "cmp", concatenation, shifts, bitwise operators, the
// default operator): both evaluated, left first, then handed to `use`.
template <typename Operands, typename Node, typename Use>
[[gnu::always_inline]] inline std::invoke_result_t<Use, const Value&, const Value&>
with_both_values(const Operands& operands, const Node& node, Use use) {
    Value left = TRY(operands.value(operands.left(node)));
    Value right = TRY(operands.value(operands.right(node)));
    return use(left, right);
}

// Arithmetic, the three-way comparison, divisibility and the ends of a
// range: each operand taken as a number right after it is evaluated, so
// the left one's conversion runs, and fails, before the right one is
// evaluated.
template <typename Operands, typename Node>
[[gnu::always_inline]] inline Result<NumberPair> numbers_in_turn(const Operands& operands,
                                                                 const Node& node) {
    double left = TRY(operand_number(operands, operands.left(node)));
    return NumberPair{left, TRY(operand_number(operands, operands.right(node)))};
}

// The numeric comparisons: both operands evaluated before either is taken
// as a number. A plain left operand is taken as it is evaluated, and so is
// a plain right one once the left one is evaluated.
template <typename Operands, typename Node>
[[gnu::always_inline]] inline Result<NumberPair> numbers_after_both(const Operands& operands,
                                                                    const Node& node) {
    if (std::optional<double> l = TRY(plain_number(operands, operands.left(node))))
        return NumberPair{*l, TRY(operand_number(operands, operands.right(node)))};
    Value left_value = TRY(operands.value(operands.left(node)));
    if (std::optional<double> r = TRY(plain_number(operands, operands.right(node))))
        return NumberPair{TRY(operands.runtime.value_to_number(left_value)), *r};
    Value right_value = TRY(operands.value(operands.right(node)));
    double l = TRY(operands.runtime.value_to_number(left_value));
    return NumberPair{l, TRY(operands.runtime.value_to_number(right_value))};
}

// Two numbers are equal in every equality family exactly when == holds.
inline bool number_equality_holds(BinaryOp op, double left, double right) {
    bool negated = op == BinaryOp::StrictNotEqual || op == BinaryOp::NumericNotEqual;
    return (left == right) != negated;
}

// The equalities: both operands evaluated, then compared as they are.
template <typename Operands, typename Node>
[[gnu::always_inline]] inline Result<bool> equality_holds(const Operands& operands, BinaryOp op,
                                                          const Node& node) {
    std::optional<double> l = TRY(plain_number(operands, operands.left(node)));
    if (l)
        if (std::optional<double> r = TRY(plain_number(operands, operands.right(node))))
            return number_equality_holds(op, *l, *r);
    Value left_value = l ? Value::number(*l) : TRY(operands.value(operands.left(node)));
    if (!l && left_value.is_number())
        if (std::optional<double> r = TRY(plain_number(operands, operands.right(node))))
            return number_equality_holds(op, left_value.as_number(), *r);
    Value right_value = TRY(operands.value(operands.right(node)));
    if (left_value.is_number() && right_value.is_number())
        return number_equality_holds(op, left_value.as_number(), right_value.as_number());
    return equality_between(operands.runtime, op, left_value, right_value);
}

} // namespace tevo::runtime
