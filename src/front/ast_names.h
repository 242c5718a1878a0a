#pragma once

// The names of the syntax tree that values keep pointers into (a function's
// body, a class's declaration, the Program that owns them), without the
// tree itself: a header that holds such a pointer includes this, so that
// what includes it does not rebuild when the tree changes. Walking or
// building a tree takes front/ast.h.

#include <memory>
#include <span>

namespace tevo::ast {

template <typename T>
using List = std::span<T>;

struct Expr;
struct Stmt;
struct Parameter;
struct BlockStatement;
struct ClassDeclaration;
struct TraitDeclaration;
class Program;

} // namespace tevo::ast

namespace tevo {
using ProgramRef = std::shared_ptr<ast::Program>;
}
