#pragma once

// The optimiser: the numbered passes that an optimisation level selects,
// run over a parsed program in place. It never fails and never changes
// what a program does; an empty pass set leaves the tree as it is.
//
// Order: one walk over the whole tree applies passes 0, 1 (folding), 2, 3,
// 4, 6, 7, 8, 9, 10 and 11 where they apply, children before parents; with
// pass 1, constant propagation follows and a second walk (without 2 and 3)
// folds what it substituted; pass 5 annotates binding depths last.

#include "front/ast.h"
#include "passes/optimization_options.h"

namespace tevo::optimizer {

void optimize_program(ast::Program& program, const OptimizationOptions& options,
                      size_t largest_text = kDefaultLargestText);

} // namespace tevo::optimizer
