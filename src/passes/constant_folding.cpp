#include "passes/constant_folding.h"

#include "common/number_text.h"
#include "passes/canonical_operators.h"
#include "common/text_case.h"
#include "common/utf8.h"
#include "passes/tree_build.h"

#include <cmath>

namespace tevo::optimizer {

using namespace ast;
using passes::make_boolean;
using passes::make_number;
using passes::make_string;

std::optional<double> literal_number(const Expr* expression) {
    if (!is<NumberLiteral>(expression) || !as<NumberLiteral>(expression)->converts)
        return std::nullopt;
    return as<NumberLiteral>(expression)->number;
}

std::optional<bool> literal_truth(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
        if (auto number = literal_number(expression))
            return *number != 0 || std::isnan(*number);
        return std::nullopt;
    case ExprKind::StringLiteral: return !as<StringLiteral>(expression)->value.empty();
    case ExprKind::BooleanLiteral: return as<BooleanLiteral>(expression)->value;
    case ExprKind::NullLiteral: return false;
    default: return std::nullopt;
    }
}

std::optional<std::string> literal_render(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
        if (auto number = literal_number(expression))
            return number_text(*number);
        return std::nullopt;
    case ExprKind::StringLiteral: return std::string(as<StringLiteral>(expression)->value);
    case ExprKind::BooleanLiteral:
        return std::string(as<BooleanLiteral>(expression)->value ? "true" : "false");
    case ExprKind::NullLiteral: return std::string();
    default: return std::nullopt;
    }
}

std::optional<bool> literal_eq(const Expr* left, const Expr* right) {
    if (left->kind != right->kind)
        return std::nullopt;
    switch (left->kind) {
    case ExprKind::NumberLiteral: {
        auto l = literal_number(left);
        auto r = literal_number(right);
        if (!l || !r)
            return std::nullopt;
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

Expr* fold_unary(Arena& arena, Unary* unary) {
    std::string_view op = preferred_operator(unary->op_text.view());
    const Expr* operand = unary->argument;
    auto number = [&](double value) {
        return make_number(arena, value, *unary, unary->inferred_type);
    };
    if (op == "!" || op == "¬") {
        auto truth = literal_truth(operand);
        return truth ? make_boolean(arena, !*truth, *unary, unary->inferred_type) : nullptr;
    }
    if (op == "uc" || op == "lc" || op == "length") {
        if (!is<StringLiteral>(operand))
            return nullptr;
        std::string_view text = as<StringLiteral>(operand)->value;
        if (op == "length")
            return number(static_cast<double>(utf8::count_scalars(text)));
        return make_string(arena, op == "uc" ? upper_case(text) : lower_case(text),
                           *unary, unary->inferred_type);
    }
    auto value = literal_number(operand);
    if (!value)
        return nullptr;
    double x = *value;
    if (op == "-")
        return number(-x);
    if (op == "+")
        return number(x);
    if (op == "√")
        return number(std::sqrt(x));
    if (op == "abs")
        return number(std::fabs(x));
    if (op == "int")
        return number(std::trunc(x));
    if (op == "ceil")
        return number(std::ceil(x));
    if (op == "floor")
        return number(std::floor(x));
    if (op == "round")
        return number(std::round(x));
    return nullptr;
}

// Byte order of two texts: negative, zero or positive.
int compare_text(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::optional<bool> text_comparison(std::string_view op, const std::string& a,
                                    const std::string& b) {
    int c = compare_text(a, b);
    if (op == "eq")
        return c == 0;
    if (op == "ne")
        return c != 0;
    if (op == "gt")
        return c > 0;
    if (op == "ge")
        return c >= 0;
    if (op == "lt")
        return c < 0;
    if (op == "le")
        return c <= 0;
    return std::nullopt;
}

Expr* fold_binary(Arena& arena, Binary* binary) {
    std::string_view op = preferred_operator(binary->op_text.view());
    const Expr* l = binary->left;
    const Expr* r = binary->right;
    auto number = [&](double value) {
        return make_number(arena, value, *binary, binary->inferred_type);
    };
    auto boolean = [&](bool value) {
        return make_boolean(arena, value, *binary, binary->inferred_type);
    };

    if (op == "+" || op == "-" || op == "×" || op == "÷" || op == "**" || op == "mod" ||
        op == "<" || op == ">" || op == "=" || op == "≠" || op == "≤" || op == "≥") {
        auto a = literal_number(l);
        auto b = literal_number(r);
        if (!a || !b)
            return nullptr;
        double x = *a, y = *b;
        if (op == "+")
            return number(x + y);
        if (op == "-")
            return number(x - y);
        if (op == "×")
            return number(x * y);
        if (op == "÷")
            return number(x / y);
        if (op == "**")
            return number(std::pow(x, y));
        if (op == "mod")
            return number(std::fmod(x, y));
        if (op == "<")
            return boolean(x < y);
        if (op == ">")
            return boolean(x > y);
        if (op == "=")
            return boolean(x == y);
        if (op == "≠")
            return boolean(x != y);
        if (op == "≤")
            return boolean(x <= y);
        return boolean(x >= y);
    }

    bool folds_case =
        op == "eqi" || op == "nei" || op == "gti" || op == "gei" || op == "lti" || op == "lei";
    if (folds_case || op == "eq" || op == "ne" || op == "gt" || op == "ge" || op == "lt" ||
        op == "le" || op == "_") {
        auto a = literal_render(l);
        auto b = literal_render(r);
        if (!a || !b)
            return nullptr;
        if (op == "_")
            return make_string(arena, *a + *b, *binary, binary->inferred_type);
        if (folds_case) {
            *a = lower_case(*a);
            *b = lower_case(*b);
            op = op.substr(0, 2);
        }
        return boolean(*text_comparison(op, *a, *b));
    }

    if (op == "≡" || op == "≢") {
        auto equal = literal_eq(l, r);
        if (!equal)
            return nullptr;
        return boolean(op == "≡" ? *equal : !*equal);
    }

    if (op == "⋀" || op == "⋁" || op == "⊻" || op == "⊼") {
        auto a = literal_truth(l);
        if (!a)
            return nullptr;
        // "and" and "or" never evaluate the right operand once the left one
        // decides, so it may be dropped; "xor" and "nand" always evaluate
        // both operands, so they fold only when both are literals.
        if (op == "⋀" && !*a)
            return boolean(false);
        if (op == "⋁" && *a)
            return boolean(true);
        auto b = literal_truth(r);
        if (!b)
            return nullptr;
        if (op == "⋀" || op == "⋁")
            return boolean(*b);
        if (op == "⊻")
            return boolean(*a != *b);
        return boolean(!(*a && *b));
    }
    return nullptr;
}

} // namespace

Expr* fold_expression(Arena& arena, Expr* expression) {
    switch (expression->kind) {
    case ExprKind::TemplateLiteral: return fold_template(arena, as<TemplateLiteral>(expression));
    case ExprKind::Unary: return fold_unary(arena, as<Unary>(expression));
    case ExprKind::Binary: return fold_binary(arena, as<Binary>(expression));
    case ExprKind::Ternary: {
        auto* ternary = as<Ternary>(expression);
        auto truth = literal_truth(ternary->test);
        if (!truth)
            return nullptr;
        // The branch that is not taken is never evaluated: the taken one
        // replaces the whole conditional.
        return *truth ? ternary->consequent : ternary->alternate;
    }
    default: return nullptr;
    }
}

} // namespace tevo::optimizer
