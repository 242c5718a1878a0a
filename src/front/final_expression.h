#pragma once

// A block body whose last statement is an expression gives that
// expression's value: the statements before it run first, then the
// expression, whose value is the body's. Both evaluators split a body the
// same way.

#include "front/ast.h"

namespace tevo::ast {

struct FinalExpressionSplit {
    List<Stmt*> statements;                 // run first
    const Expr* final_expression = nullptr; // null: no value of its own
};

inline FinalExpressionSplit split_final_expression(List<Stmt*> statements) {
    if (statements.empty() || !is<ExpressionStatement>(statements.back()))
        return {statements, nullptr};
    return {statements.first(statements.size() - 1),
            as<ExpressionStatement>(statements.back())->expression};
}

} // namespace tevo::ast
