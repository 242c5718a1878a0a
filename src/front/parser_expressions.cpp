// The binding-power core: assignment, the conditional and defined-or, the
// pipes and every binary operator; the collection-literal element lists
// that end in an operator.

#include "front/parser.h"

namespace tevo {

using namespace ast;

namespace {

// The text an infix operator is looked up by. Literal and end tokens spell
// no operator.
std::string_view infix_text(const Token& token) {
    switch (token.kind) {
    case TokenKind::BinaryString:
    case TokenKind::Regex:
    case TokenKind::Template:
    case TokenKind::Eof: return {};
    default: return token.text;
    }
}

bool is_pipe_node(const Expr* node, BinaryOp direction) {
    return is<Binary>(node) && as<Binary>(node)->op == direction;
}

} // namespace

// Decides what may stand left of an assignment or be the operand of "++" and "--". Member access
// and calls are not in the list, so "a.b := 1" is refused, while "a[0] := 1" and "a{b} := 1" pass.
// Of the binary nodes only path operators qualify.
bool Parser::is_assignable(const Expr* target) {
    switch (target->kind) {
    case ExprKind::Identifier:
    case ExprKind::Index:
    case ExprKind::Slice:
    case ExprKind::DictAccess: return true;
    case ExprKind::Binary: return is_path_operator(as<Binary>(target)->op);
    default: return false;
    }
}

// For input that must be one expression and nothing more, as in a template interpolation; anything
// left over is an error.
Result<Expr*> Parser::parse_expression_root() {
    Expr* expression = TRY(parse_expression());
    if (!at_eof())
        return error_current("Unexpected token after expression");
    return expression;
}

// Reads one operand, then keeps folding operators into left as long as they bind at least as
// tightly as the minimum. Callers choose what they let in: 1 accepts assignment and everything
// above it, 3 still accepts conditionals but no assignment. Recursion for operands passes through
// here, so this is where expression depth is counted.
Result<Expr*> Parser::parse_expression_prec(int min_binding_power) {
    TRY(enter_nesting());
    NestingScope nesting(*this);
    Expr* left = TRY(parse_prefix_expression());
    for (;;) {
        const Token& token = current();
        AssignOp assign_op;
        if (min_binding_power < 2 && token.kind == TokenKind::Operator &&
            find_assign_operator(token.text, assign_op)) {
            left = TRY(parse_assignment(left));
            continue;
        }
        if (min_binding_power < 4 && (token.is_operator("?") || token.is_operator("?:"))) {
            left = TRY(parse_conditional(left));
            continue;
        }
        std::string_view text = infix_text(token);
        // Inside a set literal its closing operator would otherwise be looked up as an infix
        // operator. Only the innermost terminator is compared, and the token stays unconsumed for
        // the literal to check.
        if (!m_terminators.empty() && text == m_terminators.back())
            break;
        const BinaryOperatorInfo* info = find_binary_operator(text);
        if (!info || info->binding_power < min_binding_power)
            break;
        Symbol op_text = Symbol::intern(text);
        advance();
        // With a left-associative operator of power 10, the right side is parsed at 11, so a
        // second such operator stops there and "a - b - c" groups as "(a - b) - c". A
        // right-associative one passes 10 itself, and the right side takes the second operator.
        Expr* right = TRY(parse_expression_prec(info->right_associative ? info->binding_power
                                                                        : info->binding_power + 1));
        auto* binary = make_at<Binary>(left);
        binary->op_text = op_text;
        binary->op = info->op;
        binary->left = left;
        binary->right = right;
        if (is_pipe(info->op))
            TRY(check_pipe_directions(binary));
        left = binary;
    }
    return left;
}

// A pipe may not take a pipe of the other direction as an operand unless
// that operand was written in parentheses.
Result<void> Parser::check_pipe_directions(const Binary* pipe) {
    BinaryOp other =
        pipe->op == BinaryOp::PipeForward ? BinaryOp::PipeBackward : BinaryOp::PipeForward;
    // Only direct operands need a look, since pipes further down were checked when they were
    // built. The set holds node addresses because parentheses leave no node of their own in the
    // tree.
    for (const Expr* operand : {pipe->left, pipe->right}) {
        if (is_pipe_node(operand, other) && !m_parenthesized_pipes.contains(operand))
            return error_current("Mixed chain directions require parentheses");
    }
    return {};
}

// The value is parsed at 1, which lets in another assignment, so "a := b := c" groups to the
// right. The target is judged only after the value has been read, so an error inside the value is
// reported first.
Result<Expr*> Parser::parse_assignment(Expr* target) {
    Symbol op_text = Symbol::intern(current().text);
    AssignOp op = AssignOp::Assign;
    find_assign_operator(op_text.view(), op);
    advance();
    Expr* value = TRY(parse_expression_prec(1));
    // In "a := b := c but weak" the inner assignment reaches the modifier first, so the write to b
    // is weak and the write to a is not.
    bool weak = TRY(parse_optional_weak_modifier("assignment"));
    if (!is_assignable(target))
        return error_current("invalid assignment target");
    if (weak && op != AssignOp::Assign)
        return error_current("but weak is only valid on ':=' assignments");
    if (weak && is<Binary>(target) && as<Binary>(target)->op == BinaryOp::PathMaybe)
        return error_current("but weak is not valid on @? path assignments");
    auto* assignment = make_at<Assignment>(target);
    assignment->op_text = op_text;
    assignment->op = op;
    assignment->left = target;
    assignment->right = value;
    assignment->is_weak_write = weak;
    return static_cast<Expr*>(assignment);
}

// "?" ... ":" and "?:", both at binding power 3, nesting to the right.
Result<Expr*> Parser::parse_conditional(Expr* test) {
    if (check_operator("?:")) {
        advance();
        auto* defined_or = make_at<DefinedOr>(test);
        defined_or->left = test;
        defined_or->right = TRY(parse_expression_prec(3));
        return static_cast<Expr*>(defined_or);
    }
    advance();
    auto* ternary = make_at<Ternary>(test);
    ternary->test = test;
    // The middle part is enclosed by "?" and ":", so it may hold a full assignment. The last part
    // is parsed at 3: "a ? b : c ? d : e" nests the second conditional in the first, but in "a ? b
    // : c := d" the ":=" finds the whole conditional as its target and is refused.
    ternary->consequent = TRY(parse_expression_prec(1));
    TRY(expect_operator(":", "Expected ':' in ternary expression"));
    ternary->alternate = TRY(parse_expression_prec(3));
    return static_cast<Expr*>(ternary);
}

// Elements up to the operator that closes a set or bag literal. A right
// shift that closes the literal also ends every element expression.
Result<List<Expr*>> Parser::parse_expression_list_until_operator(std::string_view terminator) {
    bool pushed = terminator == ">>" || terminator == "»";
    if (pushed)
        m_terminators.push_back(terminator);
    std::vector<Expr*> elements;
    // Run as a lambda so that a failing element returns here and not from the method. The
    // terminator is then popped on success and on failure alike, and the error is passed on
    // afterwards.
    Result<void> parsed = [&]() -> Result<void> {
        if (check_operator(terminator))
            return {};
        for (;;) {
            elements.push_back(TRY(parse_expression_prec(1)));
            if (!match_punct(','))
                return {};
            if (check_operator(terminator))
                return {};
        }
    }();
    if (pushed)
        m_terminators.pop_back();
    TRY(std::move(parsed));
    TRY(expect_operator(terminator, "Expected collection literal terminator"));
    return finish(elements);
}

} // namespace tevo
