/*
 * Builds literal, identifier and binary nodes in the arena. Each function gets a positioned node
 * from make_node and then fills in its fields; child expressions are linked as given, not cloned.
 */
#include "passes/tree_build.h"

#include "common/number_text.h"

namespace tevo::passes {

using namespace ast;

NumberLiteral* make_number(Arena& arena, double value, const Position& at, Symbol inferred_type) {
    auto* literal = make_node<NumberLiteral>(arena, at);
    // The generated text is copied into the arena, so the node does not depend on the temporary
    // string.
    literal->value = arena.copy(number_text(value));
    literal->number = value; // kept exactly: the text of -0 reads back as 0
    literal->converts = true;
    literal->inferred_type = inferred_type;
    return literal;
}

StringLiteral* make_string(Arena& arena, std::string_view value, const Position& at,
                           Symbol inferred_type) {
    auto* literal = make_node<StringLiteral>(arena, at);
    literal->value = arena.copy(value);
    literal->inferred_type = inferred_type;
    return literal;
}

BooleanLiteral* make_boolean(Arena& arena, bool value, const Position& at, Symbol inferred_type) {
    auto* literal = make_node<BooleanLiteral>(arena, at);
    literal->value = value;
    literal->inferred_type = inferred_type;
    return literal;
}

Identifier* make_identifier(Arena& arena, Symbol name, const Position& at) {
    auto* identifier = make_node<Identifier>(arena, at);
    identifier->name = name;
    return identifier;
}

Binary* make_binary(Arena& arena, std::string_view op_text, Expr* left, Expr* right,
                    const Position& at) {
    auto* binary = make_node<Binary>(arena, at);
    // The symbol and the operator code both come from op_text and must agree, so change them
    // together.
    binary->op_text = Symbol::intern(op_text);
    binary->op = binary_op_for(op_text);
    binary->left = left;
    binary->right = right;
    return binary;
}

} // namespace tevo::passes
