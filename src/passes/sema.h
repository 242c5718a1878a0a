#pragma once

// Compile-time checks of a parsed program: the validator (scopes,
// declarations, write targets, where return, loop control and await may
// stand) and the one semantic warning, about "but weak" on scalar types.

#include "common/result.h"
#include "front/ast.h"

#include <string>
#include <vector>

namespace tevo::sema {

// Walks the whole program once, in source order, and returns the first
// fault as a Semantic error (line of the offending node, column 1, no
// source file). The tree is only read.
Result<void> validate_program(const ast::Program& program);

// Appends, in walk order, one warning per weak binding whose declared type
// is a scalar type. Never fails; the tree is only read.
void collect_statement_warnings(ast::List<ast::Stmt*> statements,
                                std::vector<std::string>& warnings);
void collect_expression_warnings(const ast::Expr* expression, std::vector<std::string>& warnings);
void collect_weak_decl_warning(bool is_weak, Symbol declared_type, Symbol name, uint32_t line,
                               std::vector<std::string>& warnings);

} // namespace tevo::sema
