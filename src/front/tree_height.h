#pragma once

#include "common/result.h"
#include "front/ast.h"

namespace tevo {

// Fails with a Parse error when a tree is taller than the nesting limit.
// Left-associative chains ("a + b + c ...") and suffix chains are built by
// loops, not recursion, so only this check bounds their height for the
// walks that come later. It uses an explicit stack, whatever the height.
Result<void> check_tree_height(ast::List<ast::Stmt*> statements);
Result<void> check_tree_height(const ast::Expr* expression);

} // namespace tevo
