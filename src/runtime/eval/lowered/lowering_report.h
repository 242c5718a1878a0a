#pragma once

// What lowering leaves to the tree walker, counted by reason: the bodies it
// refuses whole, and the expressions and statements of lowered bodies that
// the tree walker runs. With TEVO_LOWERING_REPORT set in the environment
// (read once), the counts of the whole process go to standard error at its
// end, the commonest first; without it nothing is counted.

#include <string>
#include <string_view>

namespace tevo::ast {
struct Expr;
struct Stmt;
} // namespace tevo::ast

namespace tevo::lowered::report {

bool enabled();

// Counts one more of `reason`.
void count(std::string_view reason);

// What a node is, for a reason: its kind, and its operator if it has one.
std::string describe(const ast::Expr* node);
std::string describe(const ast::Stmt* node);

} // namespace tevo::lowered::report
