/*
 * Replaces a pipe by its stage with the piped value written where the topic stood, provided that
 * evaluation keeps its order. flatten_pipeline picks head and stage by the pipe's direction,
 * StageScan walks the stage in evaluation order and gathers counts and flags, and when these pass,
 * find_topic_slot walks it again to find the pointer to overwrite. Nothing is written before that
 * last step, so a nullptr result leaves the pipe as it was.
 */
#include "passes/pipeline_flattening.h"

#include "common/names.h"
#include "front/ast_walk.h"
#include "front/operator_facts.h"

namespace tevo::optimizer {

using namespace ast;

namespace {

bool is_topic(const Expr* expression) {
    return is<Identifier>(expression) && as<Identifier>(expression)->name == names().topic;
}

// Evaluating these can neither fail nor be observed.
bool is_inert(const Expr* expression) {
    // Creating a function does not run its body, so both function kinds count as inert. An
    // identifier does not, because its lookup can fail, and neither does an array or other
    // compound expression, even one made of literals alone.
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
    case ExprKind::StringLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral:
    case ExprKind::Lambda:
    case ExprKind::FunctionExpression: return true;
    default: return false;
    }
}

bool is_plain_literal(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral:
    case ExprKind::StringLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral: return true;
    default: return false;
    }
}

bool statement_contains_topic(const Stmt* statement);

bool expression_contains_topic(const Expr* expression) {
    if (is_topic(expression))
        return true;
    bool found = false;
    for_each_child(expression, [&](auto* child) {
        if (found)
            return;
        if constexpr (std::is_same_v<decltype(child), const Expr*>)
            found = expression_contains_topic(child);
        else
            found = statement_contains_topic(child);
    });
    return found;
}

bool statement_contains_topic(const Stmt* statement) {
    bool found = false;
    for_each_child(statement, [&](auto* child) {
        if (found)
            return;
        if constexpr (std::is_same_v<decltype(child), const Expr*>)
            found = expression_contains_topic(child);
        else
            found = statement_contains_topic(child);
    });
    return found;
}

// Counts the topic's uses in a stage, in evaluation order, and notes what
// would make flattening change the evaluation.
struct StageScan {
    int direct = 0;
    int nested = 0;
    bool unsupported = false;
    bool topic_conditional = false;
    bool topic_receiver = false; // the topic is the receiver of a method call
    bool topic_seen = false;
    bool prior_inert = true; // everything evaluated before the topic is inert

    // Takes over inside a lambda body and stays on for what lies below it. It leaves topic_seen
    // and prior_inert alone, but an unsupported node in the body still rejects the whole stage.
    void scan_nested(const Expr* expression) {
        if (is_topic(expression)) {
            ++nested;
            return;
        }
        scan_children(expression, false, true);
    }

    void scan(const Expr* expression, bool conditional) {
        if (is_topic(expression)) {
            ++direct;
            topic_seen = true;
            topic_conditional |= conditional;
            return;
        }
        scan_children(expression, conditional, false);
    }

    void visit(const Expr* child, bool conditional, bool nested_mode) {
        if (nested_mode) {
            scan_nested(child);
            return;
        }
        // Only a child that finishes before the topic turns up is charged here. In "f(^^)" the
        // callee f is not inert, so prior_inert falls before the argument is reached; in "[1, ^^,
        // g]" the 1 is inert and g comes too late to matter. A child that holds the topic is not
        // charged as a whole, since the calls inside it have already judged its earlier parts.
        bool before = !topic_seen;
        scan(child, conditional);
        if (before && !topic_seen && !is_inert(child))
            prior_inert = false;
    }

    void scan_children(const Expr* expression, bool conditional, bool nested_mode) {
        switch (expression->kind) {
        case ExprKind::Identifier:
        case ExprKind::NumberLiteral:
        case ExprKind::StringLiteral:
        case ExprKind::BooleanLiteral:
        case ExprKind::NullLiteral: return;
        case ExprKind::RegexLiteral:
            if (!as<RegexLiteral>(expression)->parts.empty())
                unsupported = true;
            return;
        case ExprKind::ArrayLiteral:
            for (const Expr* element : as<ArrayLiteral>(expression)->elements)
                visit(element, conditional, nested_mode);
            return;
        case ExprKind::Unary: {
            auto* unary = as<Unary>(expression);
            switch (unary->op) {
            case UnaryOp::Reference:
            case UnaryOp::PreIncrement:
            case UnaryOp::PreDecrement:
            case UnaryOp::New:
            case UnaryOp::Unsupported: unsupported = true; return;
            default: visit(unary->argument, conditional, nested_mode); return;
            }
        }
        case ExprKind::Binary: {
            auto* binary = as<Binary>(expression);
            // An inner pipe has a topic of its own, so a "^^" in its stage would not refer to this
            // pipe's value.
            if (is_pipe(binary->op) || is_path_operator(binary->op) ||
                binary->op == BinaryOp::Unsupported || binary->op == BinaryOp::Replacement) {
                unsupported = true;
                return;
            }
            visit(binary->left, conditional, nested_mode);
            // The method name of "can" is not evaluated.
            if (binary->op == BinaryOp::Can &&
                (is<Identifier>(binary->right) || is<StringLiteral>(binary->right))) {
                // Here the topic would stand as a method name, and putting the piped value in its
                // place would change which method is asked for.
                if (is_topic(binary->right))
                    unsupported = true;
                return;
            }
            // A pipe always evaluates its head, but a head moved to the right of a
            // short-circuiting operator would be skipped whenever the left side settles the
            // result, so a topic there counts as conditional.
            visit(binary->right, conditional || facts(binary->op).short_circuits, nested_mode);
            return;
        }
        case ExprKind::Ternary: {
            auto* ternary = as<Ternary>(expression);
            visit(ternary->test, conditional, nested_mode);
            visit(ternary->consequent, true, nested_mode);
            visit(ternary->alternate, true, nested_mode);
            return;
        }
        case ExprKind::DefinedOr:
            visit(as<DefinedOr>(expression)->left, conditional, nested_mode);
            visit(as<DefinedOr>(expression)->right, true, nested_mode);
            return;
        case ExprKind::Index:
            visit(as<Index>(expression)->object, conditional, nested_mode);
            visit(as<Index>(expression)->index, conditional, nested_mode);
            return;
        case ExprKind::Call: {
            auto* call = as<Call>(expression);
            if (!nested_mode && is<MemberAccess>(call->callee) &&
                is_topic(as<MemberAccess>(call->callee)->object))
                topic_receiver = true;
            visit(call->callee, conditional, nested_mode);
            for (const CallArgument& argument : call->arguments) {
                if (argument.kind == CallArgument::Kind::Named &&
                    argument.name.kind == DictKey::Kind::Expression)
                    visit(argument.name.expression, conditional, nested_mode);
                visit(argument.value, conditional, nested_mode);
            }
            return;
        }
        case ExprKind::MemberAccess:
            visit(as<MemberAccess>(expression)->object, conditional, nested_mode);
            return;
        case ExprKind::Lambda:
            // A function's body runs later, in its own scope: a topic there
            // belongs to whoever calls it.
            scan_nested(as<Lambda>(expression)->body);
            return;
        case ExprKind::FunctionExpression:
            // The scan walks expressions only, so a body of statements gets a plain yes-or-no
            // search. Adding one is enough, as a nonzero count already refuses the stage.
            if (statement_contains_topic(as<FunctionExpression>(expression)->body))
                ++nested;
            return;
        // Expression kinds not listed are refused, so a newly added kind keeps its pipe until its
        // evaluation order is spelled out above.
        default: unsupported = true; return;
        }
    }
};

// The slot holding the one direct use of the topic, first in field order.
// Only a stage the scan accepted is searched, so a function in it holds
// no use of the topic.
Expr** find_topic_slot(Expr*& slot) {
    if (is_topic(slot))
        return &slot;
    Expr** found = nullptr;
    for_each_child_slot(slot, Overloaded{
                                  [&](Expr*& child) {
                                      if (!found)
                                          found = find_topic_slot(child);
                                  },
                                  [](auto*&) {},
                                  [](List<Parameter>) {},
                              });
    return found;
}

} // namespace

Expr* flatten_pipeline(Binary* pipe) {
    bool forward = pipe->op == BinaryOp::PipeForward;
    Expr* head = forward ? pipe->left : pipe->right;
    // A reference into the pipe node: for a stage that is the bare topic, as in "x |> ^^", the
    // slot found later is this very field, and writing it makes the returned stage x.
    Expr*& stage = forward ? pipe->right : pipe->left;
    // An inner pipe that stayed a pipe keeps the outer one too; a pipe of
    // the other direction is never merged into this chain.
    if (is<Binary>(head) && is_pipe(as<Binary>(head)->op))
        return nullptr;
    StageScan scan;
    scan.scan(stage, false);
    // With no use the head would vanish unevaluated, and with two, as in "x |> [^^, ^^]", it would
    // be evaluated twice.
    if (scan.direct != 1 || scan.nested != 0 || scan.unsupported || scan.topic_conditional)
        return nullptr;
    bool head_is_literal = is_plain_literal(head);
    if (!head_is_literal && !scan.prior_inert)
        return nullptr;
    // A method call on a variable reads the variable again after the
    // arguments; on the topic that read must not become one of the head.
    if (scan.topic_receiver && is<Identifier>(head))
        return nullptr;
    Expr** slot = find_topic_slot(stage);
    if (!slot)
        return nullptr;
    *slot = head;
    // The head now hangs from both the pipe and the stage, which is why only one of them may stay
    // in the tree.
    return stage;
}

} // namespace tevo::optimizer
