#pragma once

// The source renderer: syntax-tree nodes back to Tevo source text that the
// front end reads as the same tree (marshal keeps functions, classes and
// traits as such text). A pure function of the tree: annotations of the
// passes are never written, and every node has a text form.
//
// The text reads back as the same tree up to the spellings written
// canonically ("|>" as "▷", "<|" as "◁") and to number literals that
// folding made (a negative number is written as a negation, infinity and
// not-a-number as divisions), which read back as the same values.
// Parentheses are written wherever reading the text back needs them,
// whether for precedence or to keep two tokens apart ("- -x").

#include "front/ast.h"

#include <string>
#include <string_view>

namespace tevo::codegen {

// `level` is how tightly the surrounding text binds (0: not at all).
std::string render_expr(const ast::Expr* expression, uint8_t level = 0);

std::string render_block(const ast::BlockStatement* block);
std::string render_class_declaration(const ast::ClassDeclaration* declaration);
std::string render_trait_declaration(const ast::TraitDeclaration* declaration);

// One statement at the given indentation (tabs), without a final line feed.
std::string render_statement(const ast::Stmt* statement, size_t indentation = 0);
// Top-level statements, one after another, each followed by a line feed.
std::string render_statements(ast::List<ast::Stmt*> statements);

// A double-quoted string literal of the text.
std::string quote_string(std::string_view text);
// The text between the slashes of a regular-expression literal. The
// pattern is kept as written, escapes included, which is how the lexer
// reads it back.
std::string quote_regex_pattern(std::string_view pattern);
// A key of a dict entry or a named argument: a bare name, a quoted string
// or a parenthesised expression.
std::string render_call_key(const ast::DictKey& key);

} // namespace tevo::codegen
