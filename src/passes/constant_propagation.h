#pragma once

// Constant propagation: a use of a variable that is known to hold a
// literal becomes that literal, and the expressions around it are folded
// again.
//
// A name is known from a declaration whose initializer is a literal until
// anything may write it. Besides the assignments the walk meets, that is
// whatever it cannot follow, so these names are never taken as constants:
// a name referenced with "\" (a Ref writes through), and a name assigned
// inside a function, method or lambda body, a parameter or field default,
// or the replacement of a "~=" (code that runs at times the walk cannot
// see). A program that may reach `eval` (it names `eval` or imports
// std/eval) is left alone: evaluated text may assign any variable.
//
// Parts of the program that may not run (a branch, a loop body, the right
// operand of "and", a default value, an "assert") are walked and then
// undone, and every name they may assign or bind is unknown afterwards.

#include "front/ast.h"

#include <cstddef>

namespace tevo::optimizer {

void propagate_constants(Arena& arena, ast::Program& program, size_t largest_text);

} // namespace tevo::optimizer
