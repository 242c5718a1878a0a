#pragma once

// Constant folding: an expression whose operands are literals becomes the
// literal it evaluates to, exactly as the runtime would compute it. Only
// templates, unary and binary operators and the conditional fold; anything
// that does not qualify is left alone, so folding never fails.

#include "front/ast.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tevo::optimizer {

// The four views of a literal that folding uses.
std::optional<double> literal_number(const ast::Expr* expression);
std::optional<bool> literal_truth(const ast::Expr* expression);
// The text the runtime makes of the literal: numbers in the runtime's own
// text form ("1" for 1.0, "0" for negative zero).
std::optional<std::string> literal_render(const ast::Expr* expression);
std::optional<bool> literal_eq(const ast::Expr* left, const ast::Expr* right);

// The folded replacement of `expression` (in `arena`, keeping its
// position and inferred type), or nullptr when it does not fold. A
// concatenation longer than `largest_text` does not fold: evaluation
// refuses it.
ast::Expr* fold_expression(Arena& arena, ast::Expr* expression, size_t largest_text);

} // namespace tevo::optimizer
