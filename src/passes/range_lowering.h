#pragma once

// Range-loop lowering (pass 11): "for (x in [a ... b]) body" becomes a
// counting while loop over hidden variables, so the range is never built.

#include "front/ast.h"

namespace tevo::optimizer {

// The replacement block, or nullptr when the loop does not qualify. Only
// ranges whose ends are integral number literals of at most 2^53 in
// magnitude qualify, and at most kMaxCapacityHint items long: the range
// operator truncates its ends and builds the whole list before the first
// item, so a counter walking other ends would visit other values, and a
// range too long to build must keep failing as it does. A loop whose
// variable is the topic "^^" stays a loop, since "^^" cannot be declared
// in source text that the renderer would write for it.
ast::Stmt* lower_range_array_loop(Arena& arena, ast::Stmt* statement);

} // namespace tevo::optimizer
