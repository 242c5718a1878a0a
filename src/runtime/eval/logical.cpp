// The logical words. Each has a Boolean form and a "?" form that yields one
// of its operands where it can; the truthiness of either form's result is
// the logical function the word names. Which operands are evaluated, and
// in which order their truthiness is asked (a to_Boolean method may run
// there), is part of each word's meaning: no operand is evaluated twice and
// no truthiness is asked twice.

#include "runtime/eval/binary_operators.h"

#include <fmt/format.h>

namespace tevo::runtime {

using namespace ast;

Result<Value> eval_logical(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    auto eval = [&](const Expr* operand) { return runtime.eval_expression(operand, scope); };
    auto truth = [&](const Value& value) { return runtime.value_is_truthy(value); };

    Value left = TRY(eval(node->left));
    switch (node->op) {
    // Words that may skip the right operand: they ask the left's truth first.
    case BinaryOp::And:
    case BinaryOp::Or:
    case BinaryOp::Nor:
    case BinaryOp::OnlyIf:
    case BinaryOp::ButNot: {
        bool l = TRY(truth(left));
        if (std::optional<bool> decided = decided_by_left(node->op, l))
            return Value::boolean(*decided);
        return Value::boolean(logical_truth(node->op, l, TRY(truth(TRY(eval(node->right))))));
    }
    case BinaryOp::AndValue:
        if (!TRY(truth(left)))
            return left;
        return eval(node->right);
    case BinaryOp::OrValue:
        if (TRY(truth(left)))
            return left;
        return eval(node->right);
    case BinaryOp::OnlyIfValue:
        if (!TRY(truth(left)))
            return Value::boolean(true);
        return eval(node->right);
    case BinaryOp::ButNotValue:
        if (!TRY(truth(left)))
            return left;
        if (TRY(truth(TRY(eval(node->right)))))
            return Value::boolean(false);
        return left;

    // The Boolean forms that always need both: left, its truth, right, its truth.
    case BinaryOp::Xor:
    case BinaryOp::Xnor:
    case BinaryOp::Nand: {
        bool l = TRY(truth(left));
        bool r = TRY(truth(TRY(eval(node->right))));
        return Value::boolean(logical_truth(node->op, l, r));
    }

    // The "?" forms that always need both: both operands, then their truth.
    case BinaryOp::NorValue: {
        Value right = TRY(eval(node->right));
        bool l = TRY(truth(left));
        bool r = TRY(truth(right));
        if (!l)
            return r ? std::move(left) : Value::boolean(true);
        return r ? Value::boolean(false) : std::move(right);
    }
    case BinaryOp::XorValue: {
        Value right = TRY(eval(node->right));
        bool l = TRY(truth(left));
        bool r = TRY(truth(right));
        if (l && !r)
            return left;
        if (r && !l)
            return right;
        return Value::boolean(false);
    }
    case BinaryOp::XnorValue: {
        Value right = TRY(eval(node->right));
        if (TRY(truth(left)))
            return right;
        return TRY(truth(right)) ? std::move(left) : Value::boolean(true);
    }
    case BinaryOp::NandValue: {
        Value right = TRY(eval(node->right));
        bool l = TRY(truth(left));
        bool r = TRY(truth(right));
        if (l)
            return Value::boolean(!r);
        return r ? std::move(right) : Value::boolean(true);
    }
    default: break;
    }
    return TevoCoreError::runtime(
        fmt::format("unsupported binary operator '{}'", node->op_text.view()));
}

} // namespace tevo::runtime
