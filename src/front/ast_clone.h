#pragma once

#include "front/ast.h"

namespace tevo::ast {

// Deep copies into `arena`: the copy shares nothing with the original
// except interned symbols, so either may be rewritten or dropped alone.
Expr* clone(Arena& arena, const Expr* node);
Stmt* clone(Arena& arena, const Stmt* node);
BlockStatement* clone(Arena& arena, const BlockStatement* node);

} // namespace tevo::ast
