#pragma once

// The renderer's state: one growing text. Expressions are written by
// source_renderer_expressions.cpp, statements and declarations by
// source_renderer_statements.cpp; each side calls the other for nested forms.

#include "front/ast.h"

#include <string>

namespace tevo::codegen {

class Writer {
public:
    std::string out;
    // Set literals being written around the current point: every ">>" in
    // them, however deeply nested, would close the innermost one, so a
    // right shift there is spelled "»".
    int open_sets = 0;

    // Expressions (level: how tightly the surrounding text binds).
    void expression(const ast::Expr* node, int level);
    void key(const ast::DictKey& key);
    void call_arguments(ast::List<ast::CallArgument> arguments);
    void parameter_list(ast::List<ast::Parameter> params);
    // A value followed by " but weak", which must not take that modifier
    // for itself.
    void value_before_weak(const ast::Expr* value, bool weak);

    // Statements at an indentation (a count of tabs).
    // `indent` false leaves out the leading tabs (an "else if" link).
    void statement(const ast::Stmt* node, size_t indentation, bool indent = true);
    void block(const ast::BlockStatement* block, size_t indentation);
    // "{", the statements one level in, and "}" at the start of its line:
    // the form of blocks inside expressions.
    void expression_block(const ast::BlockStatement* block);
    void catch_clause(const ast::CatchClause& clause, size_t indentation);
    void class_declaration(const ast::ClassDeclaration* declaration, size_t indentation);
    void trait_declaration(const ast::TraitDeclaration* declaration, size_t indentation);

    void tabs(size_t count) { out.append(count, '\t'); }
    // Puts the text written since `start` in parentheses.
    void parenthesize_since(size_t start) {
        out.insert(out.begin() + static_cast<ptrdiff_t>(start), '(');
        out += ')';
    }
};

// Whether a name is one of the language's words, which cannot stand where
// only an identifier may.
bool is_keyword_text(std::string_view name);

} // namespace tevo::codegen
