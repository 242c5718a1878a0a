#pragma once

// Facts the optimiser leaves in the tree for the evaluator: which blocks
// need a scope of their own (pass 0), the cache keys of regular-expression
// literals (pass 4) and the capacity hints of collection literals (pass 9).

#include "front/ast.h"

#include <cstdint>
#include <string>

namespace tevo::optimizer {

// Whether a statement list must run in a scope of its own: one of its own
// statements (not those of nested blocks that get scopes of their own)
// binds a name in the scope it runs in. Besides declarations, that is a
// let-expression in any expression evaluated there: in a statement's
// expression, an if, else-if or while condition, a for iterable, a switch
// subject, or a postfix-conditional statement and its condition.
bool block_needs_lexical_scope(ast::List<ast::Stmt*> statements);

// Whether an expression contains a let-expression, lambda bodies included,
// or a function, try, do, await or spawn expression whose block needs a
// scope by the rule above.
bool expression_declares_binding(const ast::Expr* expression);

// The same rule for the optimiser's walk, which sets the flag of every
// block inside the statements before it asks: those flags are trusted.
bool block_needs_lexical_scope_after_children(ast::List<ast::Stmt*> statements);

// "{length in bytes}:{pattern}:{flags}".
std::string regex_cache_key(std::string_view pattern, std::string_view flags);

// A collection literal reserves at most this many element slots before
// its elements are evaluated, whatever its ranges promise; the hint is
// only a pre-allocation, and a literal range of a trillion numbers must
// fail where the range is built, not here.
inline constexpr uint64_t kMaxCapacityHint = uint64_t{1} << 16;

// The number of elements a literal is expected to hold: one per element,
// or the length of a range between two number literals, capped at
// kMaxCapacityHint.
uint64_t collection_element_capacity_hint(ast::List<ast::Expr*> elements);

} // namespace tevo::optimizer
