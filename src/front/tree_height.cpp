/*
 * Measures a syntax tree's height by walking it with a heap-allocated stack, so that a very tall
 * tree cannot exhaust the call stack. Both entry points seed the stack with roots at depth 1, and
 * the shared loop pops a node, tests its depth and pushes its children one deeper.
 */
#include "front/tree_height.h"

#include "front/ast_walk.h"
#include "front/limits.h"

#include <fmt/format.h>
#include <vector>

namespace tevo {

namespace {

// One node still to visit: exactly one of the two pointers is set, and the other is null.
struct Pending {
    const ast::Expr* expression;
    const ast::Stmt* statement;
    int depth;
};

Result<void> check(std::vector<Pending> stack) {
    while (!stack.empty()) {
        Pending item = stack.back();
        stack.pop_back();
        const ast::Position& position =
            item.expression ? static_cast<const ast::Position&>(*item.expression) : *item.statement;
        // A node exactly at the limit passes. Siblings share a depth, so a long statement list
        // adds no height.
        if (item.depth > kMaxNestingDepth) {
            return TevoCoreError::positioned(TevoCoreError::Kind::Parse,
                                             std::string(kNestingTooDeep), position.line, 1);
        }
        auto push_child = [&](auto* child) {
            // The static type of the child decides which pointer of the entry is filled.
            if constexpr (std::is_same_v<decltype(child), const ast::Expr*>)
                stack.push_back({child, nullptr, item.depth + 1});
            else
                stack.push_back({nullptr, child, item.depth + 1});
        };
        if (item.expression)
            ast::for_each_child(item.expression, push_child);
        else
            ast::for_each_child(item.statement, push_child);
    }
    return {};
}

} // namespace

Result<void> check_tree_height(ast::List<ast::Stmt*> statements) {
    std::vector<Pending> stack;
    for (const ast::Stmt* statement : statements)
        stack.push_back({nullptr, statement, 1});
    return check(std::move(stack));
}

Result<void> check_tree_height(const ast::Expr* expression) {
    return check({{expression, nullptr, 1}});
}

} // namespace tevo
