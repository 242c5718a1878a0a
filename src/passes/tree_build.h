#pragma once

// Making the nodes the optimiser puts into a tree. New nodes live in the
// program's arena and take the position (and, for literals that replace an
// expression, the inferred type) they are given.

#include "front/ast.h"

#include <span>
#include <string_view>
#include <vector>

namespace tevo::passes {

template <typename T>
T* make_node(Arena& arena, const ast::Position& at) {
    T* node = arena.make<T>();
    node->line = at.line;
    node->source_file = at.source_file;
    return node;
}

template <typename T>
ast::List<T> make_list(Arena& arena, const std::vector<T>& items) {
    return arena.copy(std::span<const T>(items));
}

// A number literal that holds `value` exactly; its text is the runtime's
// text form of the value.
ast::NumberLiteral* make_number(Arena& arena, double value, const ast::Position& at,
                                Symbol inferred_type = {});
ast::StringLiteral* make_string(Arena& arena, std::string_view value, const ast::Position& at,
                                Symbol inferred_type = {});
ast::BooleanLiteral* make_boolean(Arena& arena, bool value, const ast::Position& at,
                                  Symbol inferred_type = {});
ast::Identifier* make_identifier(Arena& arena, Symbol name, const ast::Position& at);
ast::Binary* make_binary(Arena& arena, std::string_view op_text, ast::Expr* left, ast::Expr* right,
                         const ast::Position& at);

} // namespace tevo::passes
