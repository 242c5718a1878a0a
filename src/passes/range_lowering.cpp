/*
 * Rewrites a for loop over a single literal range into a block that declares counters and steps
 * them in a while loop. lower_range_array_loop first checks the loop's shape, its ends, its length
 * and, through NameSearch, possible name clashes, and leaves the tree alone if one check fails. It
 * then assembles the block with the small node helpers. The statements of the old body are moved
 * into the new loop, not copied, so the caller must put the returned block in place of the old
 * loop.
 */
#include "passes/range_lowering.h"

#include "common/names.h"
#include "front/ast_clone.h"
#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "passes/constant_folding.h"
#include "passes/scope_annotations.h"
#include "passes/tree_build.h"

#include <absl/container/flat_hash_set.h>
#include <cmath>
#include <fmt/format.h>

namespace tevo::optimizer {

using namespace ast;
using passes::make_binary;
using passes::make_boolean;
using passes::make_identifier;
using passes::make_list;
using passes::make_node;
using passes::make_number;

namespace {

using NameSet = absl::flat_hash_set<Symbol>;

// Whether any of `names` occurs in the subtree, declared or used.
class NameSearch {
public:
    explicit NameSearch(const NameSet& names) : m_names(names) {}

    bool found() const { return m_found; }

    // Names reach note by two routes: those held in fields of the node, such as parameters, catch
    // bindings and class members, are picked out here, and the rest turn up as the walk descends
    // through child statements and expressions.
    void statement(const Stmt* node) {
        if (m_found)
            return;
        for_each_declared_name(node, [&](Symbol name) { note(name); });
        ast::visit(node,
                   Overloaded{
                       [&](const FunctionDeclaration* function) { params(function->params); },
                       [&](const ClassDeclaration* declaration) { members(declaration->body); },
                       [&](const TraitDeclaration* declaration) { members(declaration->body); },
                       [&](const ImportDeclaration* import) {
                           for (const ImportSpecifier& specifier : import->specifiers)
                               note(specifier.imported);
                       },
                       [&](const ForStatement* loop) { note(loop->variable); },
                       [&](const TryStatement* attempt) { handlers(attempt->handlers); },
                       [](const Stmt*) {},
                   });
        for_each_child(node, [&](auto* child) { visit(child); });
    }

    void expression(const Expr* node) {
        if (m_found)
            return;
        switch (node->kind) {
        case ExprKind::Identifier: note(as<Identifier>(node)->name); break;
        case ExprKind::LetExpression: note(as<LetExpression>(node)->name); break;
        case ExprKind::Lambda: params(as<Lambda>(node)->params); break;
        case ExprKind::FunctionExpression: params(as<FunctionExpression>(node)->params); break;
        case ExprKind::TryExpression: handlers(as<TryExpression>(node)->handlers); break;
        default: break;
        }
        for_each_child(node, [&](auto* child) { visit(child); });
    }

private:
    void visit(const Expr* child) { expression(child); }
    void visit(const Stmt* child) { statement(child); }

    void note(Symbol name) {
        if (name && m_names.contains(name))
            m_found = true;
    }
    void params(List<Parameter> params) {
        for (const Parameter& parameter : params)
            note(parameter.name);
    }
    void handlers(List<CatchClause> handlers) {
        for (const CatchClause& clause : handlers) {
            if (clause.binding)
                note(clause.binding->name);
        }
    }
    void members(List<ClassMember> members) {
        for (const ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field: note(member.field->name); break;
            case ClassMember::Kind::Method:
                note(member.method->name);
                params(member.method->params);
                break;
            default: break; // nested declarations are visited as statements
            }
        }
    }

    // Held by reference, so the set must outlive the search.
    const NameSet& m_names;
    bool m_found = false;
};

// A range end that the counter walks exactly as the range operator does.
std::optional<double> exact_end(const Expr* end) {
    // Fractions are refused because the counter would start from them: with [1.5 ... 3] it would
    // visit 1.5 and 2.5, whereas the range operator truncates to 1 and yields 1, 2 and 3. NaN and
    // the infinities fail the isfinite test.
    auto value = literal_number(end);
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (!value || !std::isfinite(*value) || *value != std::trunc(*value) ||
        std::fabs(*value) > kExactLimit)
        return std::nullopt;
    return value;
}

VariableDeclaration* declare(Arena& arena, const Position& at, bool is_const, Symbol name,
                             Expr* init) {
    auto* declaration = make_node<VariableDeclaration>(arena, at);
    declaration->is_const = is_const;
    declaration->name = name;
    declaration->init = init;
    return declaration;
}

ExpressionStatement* expression_statement(Arena& arena, const Position& at, Expr* expression) {
    auto* statement = make_node<ExpressionStatement>(arena, at);
    statement->expression = expression;
    return statement;
}

Assignment* assign(Arena& arena, const Position& at, std::string_view op, Expr* left, Expr* right) {
    auto* assignment = make_node<Assignment>(arena, at);
    assignment->op_text = Symbol::intern(op);
    find_assign_operator(op, assignment->op);
    assignment->left = left;
    assignment->right = right;
    return assignment;
}

BlockStatement* block(Arena& arena, const Position& at, const std::vector<Stmt*>& statements) {
    auto* result = make_node<BlockStatement>(arena, at);
    result->statements = make_list(arena, statements);
    // Both blocks made here declare names, the outer one the counters and the inner one the loop
    // variable. The flag is set by hand because the optimiser's walk handles children before
    // parents, and these blocks appear only once the loop's children are done.
    result->needs_lexical_scope = true;
    return result;
}

} // namespace

Stmt* lower_range_array_loop(Arena& arena, Stmt* statement) {
    if (!is<ForStatement>(statement))
        return nullptr;
    auto* loop = as<ForStatement>(statement);
    if (loop->variable == names().topic || !is<ArrayLiteral>(loop->iterable))
        return nullptr;
    auto* iterable = as<ArrayLiteral>(loop->iterable);
    if (iterable->elements.size() != 1 || !is<Binary>(iterable->elements[0]) ||
        as<Binary>(iterable->elements[0])->op != BinaryOp::Range)
        return nullptr;
    auto* range = as<Binary>(iterable->elements[0]);
    auto start = exact_end(range->left);
    auto end = exact_end(range->right);
    // The length is the difference plus one, so [1 ... 65536], with a difference of 65535, is as
    // long as a range may be, while [0 ... 65536] would hold 65537 items and stays a loop.
    if (!start || !end || std::fabs(*end - *start) >= static_cast<double>(kMaxCapacityHint))
        return nullptr;

    std::string base = fmt::format("__tevo_range_{}_{}", loop->line, loop->variable.view());
    Symbol current = Symbol::intern(base + "_current");
    Symbol end_name = Symbol::intern(base + "_end");
    Symbol step = Symbol::intern(base + "_step");
    Symbol seen = Symbol::intern(base + "_seen");
    NameSet hidden{current, end_name, step, seen};
    NameSearch search(hidden);
    search.statement(loop);
    if (search.found())
        return nullptr;

    const Position& at = *loop;
    constexpr bool kLet = false; // the counters are "let" bindings
    auto id = [&](Symbol name) { return make_identifier(arena, name, at); };
    auto number = [&](double value) { return make_number(arena, value, at); };

    std::vector<Stmt*> outer;
    outer.push_back(declare(arena, at, kLet, current, clone(arena, range->left)));
    outer.push_back(declare(arena, at, kLet, end_name, clone(arena, range->right)));
    // Equal ends give a step of 1 and a single turn: [4 ... 4] runs with 4, then 5 ≤ 4 fails. [3
    // ... 1] gets a step of -1 and visits 3, 2 and 1 before 0 ≥ 1 fails.
    auto* direction = make_node<Ternary>(arena, at);
    direction->test = make_binary(arena, "≤", id(current), id(end_name), at);
    direction->consequent = number(1);
    direction->alternate = number(-1);
    outer.push_back(declare(arena, at, kLet, step, direction));
    if (loop->else_block)
        outer.push_back(declare(arena, at, kLet, seen, make_boolean(arena, false, at)));

    // The step is 1 or -1 for the whole loop, so just one of the two halves can hold, the one that
    // compares in the direction of travel.
    Expr* upwards = make_binary(arena, "⋀", make_binary(arena, ">", id(step), number(0), at),
                                make_binary(arena, "≤", id(current), id(end_name), at), at);
    Expr* downwards = make_binary(arena, "⋀", make_binary(arena, "<", id(step), number(0), at),
                                  make_binary(arena, "≥", id(current), id(end_name), at), at);
    std::vector<Stmt*> body;
    // Set before anything else in the turn, so that leaving the first turn early still counts as
    // having had an item.
    if (loop->else_block)
        body.push_back(expression_statement(
            arena, at, assign(arena, at, ":=", id(seen), make_boolean(arena, true, at))));
    // The variable copies the counter before it moves: for [1 ... 3] the first turn binds 1 and
    // leaves the counter at 2. The body works on this copy, so assigning to it does not change how
    // many turns follow.
    body.push_back(declare(arena, at, loop->is_const, loop->variable, id(current)));
    // The counter moves before the body, so "next" cannot skip it.
    body.push_back(expression_statement(arena, at, assign(arena, at, "+=", id(current), id(step))));
    for (Stmt* original : loop->body->statements)
        body.push_back(original);
    auto* counting = make_node<WhileStatement>(arena, at);
    counting->test = make_binary(arena, "⋁", upwards, downwards, at);
    counting->body = block(arena, at, body);
    outer.push_back(counting);

    if (loop->else_block) {
        auto* otherwise = make_node<IfStatement>(arena, at);
        auto* not_seen = make_node<Unary>(arena, at);
        not_seen->op_text = Symbol::intern("¬");
        not_seen->op = UnaryOp::Not;
        not_seen->argument = id(seen);
        otherwise->test = not_seen;
        otherwise->consequent = clone(arena, loop->else_block);
        outer.push_back(otherwise);
    }
    return block(arena, at, outer);
}

} // namespace tevo::optimizer
