#pragma once

// Pipeline flattening (pass 8): "a |> f(^^)" becomes "f(a)" when the
// stage uses the topic "^^" exactly once, so that no topic scope is made.

#include "front/ast.h"

namespace tevo::optimizer {

// The flattened replacement of one pipe whose operands are already
// optimised, or nullptr when it must stay a pipe. The stage is rewritten in
// place, so the pipe node must be dropped when a replacement is returned.
//
// Flattening must not change what is evaluated or in which order: the
// topic's single use must be evaluated unconditionally (not in a branch of
// "?:" or "?:", nor on the right of a logical word), and whatever the stage
// evaluates before it must not be reordered with the piped value, which
// holds when the piped value is a plain literal or when everything before
// the topic is (so "5 |> f(^^)" and "x |> [^^, 1]" flatten, "x |> f(^^)"
// does not: "f" would be looked up before "x").
ast::Expr* flatten_pipeline(ast::Binary* pipe);

} // namespace tevo::optimizer
