/*
 * Replaces an expression by a literal when its operands are already literals. The entry point
 * picks a folder by node kind; the folder reads its operands through the literal views, which give
 * nothing for whatever they cannot settle, and passes the values to the shared operator kernels. A
 * null result at any step leaves the node for evaluation. Folding looks at one level and does not
 * descend, so a caller has to fold the children first: in (1 + 2) * 3 the sum must already be 3
 * before the product can fold.
 */
#include "passes/constant_folding.h"

#include "common/number_text.h"
#include "common/scalar_views.h"
#include "common/text_case.h"
#include "common/utf8.h"
#include "front/operator_kernels.h"
#include "passes/tree_build.h"

namespace tevo::optimizer {

using namespace ast;
using passes::make_boolean;
using passes::make_number;
using passes::make_string;

// A number literal whose "converts" is false yields nothing here, which also keeps the truth, text
// and equality views from using its number.
std::optional<double> literal_number(const Expr* expression) {
    if (!is<NumberLiteral>(expression) || !as<NumberLiteral>(expression)->converts)
        return std::nullopt;
    return as<NumberLiteral>(expression)->number;
}

// An empty result means the truth is unknown, not false, so callers must test the optional before
// its value.
std::optional<bool> literal_truth(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
        if (auto number = literal_number(expression))
            return number_truth(*number);
        return std::nullopt;
    case ExprKind::StringLiteral: return text_truth(as<StringLiteral>(expression)->value);
    case ExprKind::BooleanLiteral: return as<BooleanLiteral>(expression)->value;
    case ExprKind::NullLiteral: return null_truth;
    default: return std::nullopt;
    }
}

// Templates, concatenation and text order read their operands through this view, so they accept
// numbers, booleans and null as well as strings.
std::optional<std::string> literal_render(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
        if (auto number = literal_number(expression))
            return number_text(*number);
        return std::nullopt;
    case ExprKind::StringLiteral: return std::string(as<StringLiteral>(expression)->value);
    case ExprKind::BooleanLiteral:
        return std::string(boolean_text(as<BooleanLiteral>(expression)->value));
    case ExprKind::NullLiteral: return std::string(null_text);
    default: return std::nullopt;
    }
}

std::optional<bool> literal_eq(const Expr* left, const Expr* right) {
    // Literals of different kinds give no answer rather than "unequal", which leaves a comparison
    // such as 1 with "1" to evaluation.
    if (left->kind != right->kind)
        return std::nullopt;
    switch (left->kind) {
    case ExprKind::NumberLiteral: {
        auto l = literal_number(left);
        auto r = literal_number(right);
        if (!l || !r)
            return std::nullopt;
        // Compares as doubles, so 0 equals -0 and NaN does not equal itself.
        return *l == *r;
    }
    case ExprKind::StringLiteral:
        return as<StringLiteral>(left)->value == as<StringLiteral>(right)->value;
    case ExprKind::BooleanLiteral:
        return as<BooleanLiteral>(left)->value == as<BooleanLiteral>(right)->value;
    case ExprKind::NullLiteral: return true;
    default: return std::nullopt;
    }
}

namespace {

// All or nothing: one interpolation without a literal text discards what was gathered so far and
// keeps the template whole. With literals throughout, the parts "a", 1 and "b" become "a1b".
Expr* fold_template(Arena& arena, TemplateLiteral* literal) {
    std::string text;
    for (const TemplatePart& part : literal->parts) {
        if (part.kind == TemplatePart::Kind::Text) {
            text += part.value;
            continue;
        }
        auto rendered = literal_render(part.expression);
        if (!rendered)
            return nullptr;
        text += *rendered;
    }
    return make_string(arena, text, *literal, literal->inferred_type);
}

// Each operation folds through the kernel that evaluation computes it with
// (front/operator_kernels.h), and only when its literal operands are what
// that kernel takes; anything else is left for evaluation.
Expr* fold_unary(Arena& arena, Unary* unary) {
    // The facts table has the first word: an operator not marked as folding stays, even when its
    // operand is a literal.
    const OperatorFacts& facts = tevo::facts(unary->op);
    if (!facts.folds)
        return nullptr;
    const Expr* operand = unary->argument;
    switch (facts.kernel) {
    case OperatorKernel::Not: {
        // Takes the truth of any literal that has one, unlike the cases below, which insist on a
        // string or a number.
        auto truth = literal_truth(operand);
        return truth ? make_boolean(arena, !*truth, *unary, unary->inferred_type) : nullptr;
    }
    case OperatorKernel::TextCase:
    case OperatorKernel::Length: {
        // A number is not rendered to text first, so the length of 12 is left to evaluation.
        if (!is<StringLiteral>(operand))
            return nullptr;
        std::string_view text = as<StringLiteral>(operand)->value;
        // Length counts scalars, not bytes: "é" written as one scalar takes two bytes in UTF-8 but
        // counts as 1.
        if (facts.kernel == OperatorKernel::Length)
            return make_number(arena, static_cast<double>(utf8::count_scalars(text)), *unary,
                               unary->inferred_type);
        return make_string(arena, unary->op == UnaryOp::Upper ? upper_case(text) : lower_case(text),
                           *unary, unary->inferred_type);
    }
    case OperatorKernel::NumberFunction: {
        auto value = literal_number(operand);
        return value ? make_number(arena, number_function(unary->op, *value), *unary,
                                   unary->inferred_type)
                     : nullptr;
    }
    default: return nullptr;
    }
}

// The operator's kernel decides which view reads the operands: numbers, rendered texts, equality
// or truth. The order of the cases does not matter, but each must refuse operands its view cannot
// read.
Expr* fold_binary(Arena& arena, Binary* binary, size_t largest_text) {
    const BinaryOp op = binary->op;
    const OperatorFacts& facts = tevo::facts(op);
    if (!facts.folds)
        return nullptr;
    const Expr* l = binary->left;
    const Expr* r = binary->right;
    auto boolean = [&](bool value) {
        return make_boolean(arena, value, *binary, binary->inferred_type);
    };

    switch (facts.kernel) {
    case OperatorKernel::Arithmetic:
    case OperatorKernel::NumericOrder:
    case OperatorKernel::NumericEquality: {
        // Both operands must be number literals; a numeric string such as "2" is not converted
        // here, so 1 + "2" is left alone.
        auto a = literal_number(l);
        auto b = literal_number(r);
        if (!a || !b)
            return nullptr;
        if (facts.kernel == OperatorKernel::Arithmetic)
            return make_number(arena, arithmetic_number(op, *a, *b), *binary,
                               binary->inferred_type);
        if (facts.kernel == OperatorKernel::NumericOrder)
            return boolean(numeric_order_holds(op, *a, *b));
        return boolean(numeric_equality_holds(op, *a, *b));
    }
    case OperatorKernel::TextOrder:
    case OperatorKernel::Concat: {
        // Numbers are compared by their text here: 10 and 9 enter a text order as "10" and "9".
        auto a = literal_render(l);
        auto b = literal_render(r);
        if (!a || !b)
            return nullptr;
        // The sizes are added before the texts are joined, so an oversized result is never built.
        // The limit counts bytes and is inclusive: with a limit of 10, texts of 6 and 4 fold, and
        // 6 and 5 do not.
        if (facts.kernel == OperatorKernel::Concat)
            return a->size() + b->size() > largest_text
                       ? nullptr
                       : make_string(arena, *a + *b, *binary, binary->inferred_type);
        // Case is folded after rendering, so both operands go through the same steps whatever
        // their kind.
        if (lower_cases_first(op))
            return boolean(text_order_holds(op, lower_case(*a), lower_case(*b)));
        return boolean(text_order_holds(op, *a, *b));
    }
    case OperatorKernel::StrictEquality: {
        // The view says whether the values are equal; the kernel turns that into the answer for
        // this particular operator.
        auto equal = literal_eq(l, r);
        return equal ? boolean(strict_equality_holds(op, *equal)) : nullptr;
    }
    case OperatorKernel::Logical: {
        // The left operand must be a literal even when the right one alone would settle the
        // result, since dropping the left would also drop its effects.
        auto a = literal_truth(l);
        if (!a)
            return nullptr;
        // A word that short-circuits never evaluates the right operand once
        // the left one decides, so it may be dropped; the others evaluate
        // both operands, so they fold only when both are literals.
        if (auto decided = decided_by_left(op, *a))
            return boolean(*decided);
        auto b = literal_truth(r);
        return b ? boolean(logical_truth(op, *a, *b)) : nullptr;
    }
    default: return nullptr;
    }
}

} // namespace

// The input node is not modified; the caller must store a non-null result in the slot that held
// it. The size limit matters to concatenation alone.
Expr* fold_expression(Arena& arena, Expr* expression, size_t largest_text) {
    switch (expression->kind) {
    case ExprKind::TemplateLiteral: return fold_template(arena, as<TemplateLiteral>(expression));
    case ExprKind::Unary: return fold_unary(arena, as<Unary>(expression));
    case ExprKind::Binary: return fold_binary(arena, as<Binary>(expression), largest_text);
    case ExprKind::Ternary: {
        auto* ternary = as<Ternary>(expression);
        // The test needs a known truth, but the branches need not be literals.
        auto truth = literal_truth(ternary->test);
        if (!truth)
            return nullptr;
        // The branch that is not taken is never evaluated: the taken one
        // replaces the whole conditional. A range stays inside it: standing
        // on its own as an element of a collection literal, a range would
        // be spliced in, where the conditional's Array is one element.
        Expr* taken = *truth ? ternary->consequent : ternary->alternate;
        bool is_range = is<Binary>(taken) && as<Binary>(taken)->op == BinaryOp::Range;
        // Returns the existing branch node rather than a copy, so it keeps its own position and
        // inferred type, not the conditional's.
        return is_range ? nullptr : taken;
    }
    default: return nullptr;
    }
}

} // namespace tevo::optimizer
