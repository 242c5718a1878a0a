#pragma once

#include "front/ast.h"

#include <string>
#include <string_view>

namespace tevo::ast {

// The exact one-line debug text of a node: records as "Name { field: value,
// ... }", statement variants as "Variant(Record { ... })", absent values as
// None, present optional values as Some(...), texts quoted and escaped.
std::string debug_text(const Expr* node);
std::string debug_text(const Stmt* node);
std::string debug_text(const BlockStatement& block); // as a record, not a statement

// A text between double quotes, escaped as the debug form writes texts.
std::string debug_quoted(std::string_view text);

} // namespace tevo::ast
