#pragma once

// Type inference: a best-effort walk that records the static type name of
// expressions (`inferred_type`) and, on stores into declared types,
// whether the stored value's type already matches
// (`runtime_typecheck_required`). It never fails and changes nothing else.

#include "front/ast.h"

namespace tevo::infer {

void annotate_program(ast::Program& program);

// The type of `a` when both expressions have the same inferred type.
Symbol same_type(const ast::Expr* a, const ast::Expr* b);

// The class named by the operand of "new": an identifier's name, or the
// name called by a call of an identifier.
Symbol infer_new_type(const ast::Expr* operand);

} // namespace tevo::infer
