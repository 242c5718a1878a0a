#include "passes/scope_annotations.h"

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
    // there.
    bool statement_binds_here(const Stmt* statement) const {
        switch (statement->kind) {
        case StmtKind::VariableDeclaration:
        case StmtKind::VariableUnpackDeclaration:
        case StmtKind::FunctionDeclaration:
        case StmtKind::ClassDeclaration:
        case StmtKind::TraitDeclaration:
        case StmtKind::ImportDeclaration: return true;
        case StmtKind::ReturnStatement: {
            const Expr* argument = as<ReturnStatement>(statement)->argument;
            return argument && declares(argument);
        }
        case StmtKind::ThrowStatement:
        case StmtKind::DieStatement:
            return declares(static_cast<const ThrowStatement*>(statement)->argument);
        case StmtKind::ExpressionStatement:
            return declares(as<ExpressionStatement>(statement)->expression);
        case StmtKind::KeywordStatement:
            for (const Expr* argument : as<KeywordStatement>(statement)->arguments) {
                if (declares(argument))
                    return true;
            }
            return false;
        // The headers of compound statements run in the enclosing scope too,
        // so a let-expression there would otherwise bind in the enclosing
        // scope.
        case StmtKind::IfStatement: {
            auto* branch = as<IfStatement>(statement);
            if (declares(branch->test))
                return true;
            return branch->alternate && is<IfStatement>(branch->alternate) &&
                   statement_binds_here(branch->alternate);
        }
        case StmtKind::WhileStatement: return declares(as<WhileStatement>(statement)->test);
        case StmtKind::ForStatement: return declares(as<ForStatement>(statement)->iterable);
        case StmtKind::SwitchStatement:
            return declares(as<SwitchStatement>(statement)->discriminant);
        case StmtKind::PostfixConditionalStatement: {
            auto* conditional = as<PostfixConditionalStatement>(statement);
            return declares(conditional->test) || statement_binds_here(conditional->statement);
        }
        // A nested block either has a scope of its own or, by this same
        // rule, binds nothing.
        case StmtKind::Block:
        case StmtKind::TryStatement:
        case StmtKind::LoopControlStatement: return false;
        }
        return false;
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
