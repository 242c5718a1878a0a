#include "passes/scope_annotations.h"

#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "passes/constant_folding.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::optimizer {

using namespace ast;

namespace {

// The rule of block_needs_lexical_scope. With `trust_flags`, the blocks
// inside expressions are taken at the flag the optimiser already gave them
// (it walks children first), so every node is looked at once.
struct ScopeRule {
    bool trust_flags;

    bool block_declares(const BlockStatement* block) const {
        return trust_flags ? block->needs_lexical_scope : list_binds(block->statements);
    }

    bool handlers_declare(List<CatchClause> handlers) const {
        for (const CatchClause& clause : handlers) {
            if (block_declares(clause.body))
                return true;
        }
        return false;
    }

    bool list_binds(List<Stmt*> statements) const {
        for (const Stmt* statement : statements) {
            if (statement_binds_here(statement))
                return true;
        }
        return false;
    }

    // Whether a statement binds a name in the scope it runs in: the things
    // it declares, and the let-expressions of the expressions evaluated
    // there. The headers of compound statements run in the enclosing scope
    // too, so a let-expression there would otherwise bind in the enclosing
    // scope; a nested block either has a scope of its own or, by this same
    // rule, binds nothing.
    bool statement_binds_here(const Stmt* statement) const {
        return visit(statement,
                     Overloaded{
                         [](const VariableDeclaration*) { return true; },
                         [](const VariableUnpackDeclaration*) { return true; },
                         [](const FunctionDeclaration*) { return true; },
                         [](const ClassDeclaration*) { return true; },
                         [](const TraitDeclaration*) { return true; },
                         [](const ImportDeclaration*) { return true; },
                         [](const BlockStatement*) { return false; },
                         // The case values and bodies run in scopes of their own.
                         [&](const SwitchStatement* switch_statement) {
                             return declares(switch_statement->discriminant);
                         },
                         [&](const Stmt* other) {
                             bool found = false;
                             for_each_child(
                                 other,
                                 Overloaded{
                                     [&](const Expr* child) { found = found || declares(child); },
                                     [&](const Stmt* child) {
                                         found = found || statement_binds_here(child);
                                     },
                                 });
                             return found;
                         },
                     });
    }

    bool declares(const Expr* expression) const {
        switch (expression->kind) {
        case ExprKind::LetExpression: return true;
        case ExprKind::FunctionExpression:
            return block_declares(as<FunctionExpression>(expression)->body);
        case ExprKind::TryExpression:
            return block_declares(as<TryExpression>(expression)->body) ||
                   handlers_declare(as<TryExpression>(expression)->handlers);
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression:
            return block_declares(static_cast<const DoExpression*>(expression)->body);
        default: {
            bool found = false;
            ast::for_each_child(expression, [&](auto* child) {
                if constexpr (std::is_same_v<decltype(child), const Expr*>) {
                    if (!found && declares(child))
                        found = true;
                }
            });
            return found;
        }
        }
    }
};

} // namespace

bool block_needs_lexical_scope(List<Stmt*> statements) {
    return ScopeRule{false}.list_binds(statements);
}

bool expression_declares_binding(const Expr* expression) {
    return ScopeRule{false}.declares(expression);
}

bool block_needs_lexical_scope_after_children(List<Stmt*> statements) {
    return ScopeRule{true}.list_binds(statements);
}

std::string regex_cache_key(std::string_view pattern, std::string_view flags) {
    return fmt::format("{}:{}:{}", pattern.size(), pattern, flags);
}

namespace {

// Truncation toward zero into 64 bits, saturating, NaN as 0.
int64_t saturating_int64(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

uint64_t range_length(int64_t start, int64_t end) {
    uint64_t distance = start <= end ? static_cast<uint64_t>(end) - static_cast<uint64_t>(start)
                                     : static_cast<uint64_t>(start) - static_cast<uint64_t>(end);
    return distance == std::numeric_limits<uint64_t>::max() ? distance : distance + 1;
}

} // namespace

uint64_t collection_element_capacity_hint(List<Expr*> elements) {
    uint64_t total = 0;
    for (const Expr* element : elements) {
        uint64_t count = 1;
        if (is<Binary>(element) && as<Binary>(element)->op == BinaryOp::Range) {
            auto start = literal_number(as<Binary>(element)->left);
            auto end = literal_number(as<Binary>(element)->right);
            if (start && end)
                count = range_length(saturating_int64(*start), saturating_int64(*end));
        }
        total = count > kMaxCapacityHint - total ? kMaxCapacityHint : total + count;
        if (total >= kMaxCapacityHint)
            return kMaxCapacityHint;
    }
    return total;
}

} // namespace tevo::optimizer
