#pragma once

// Binding depths (pass 5): for each identifier, how many scopes out from
// the use the evaluator finds its binding, as the name resolver
// (passes/scope_resolver.h) finds it. The evaluator goes straight to that
// scope and falls back to the search by name when the name is not bound
// there, so a depth may point at a scope that only might hold the name,
// but never past a scope that does.

#include "front/ast.h"

namespace tevo::optimizer {

void annotate_binding_depths(ast::Program& program);

} // namespace tevo::optimizer
