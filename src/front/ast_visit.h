#pragma once

// The one dispatch over statement kinds, and the one over expression
// kinds: `visit(node, visitor)` calls the visitor with the node as its own
// node type (const when the node is), so a walk names the kinds it treats
// apart and leaves the rest to a generic overload:
//
//     visit(statement, Overloaded{
//         [&](const VariableDeclaration* declaration) { ... },
//         [&](const auto* other) { ... },
//     });

#include "front/ast.h"

#include <type_traits>
#include <utility>

namespace tevo::ast {

// One callable from several lambdas, each overload from its own.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

template <typename Node, typename Visitor>
requires std::is_same_v<std::remove_const_t<Node>, Stmt>
decltype(auto) visit(Node* node, Visitor&& visitor) {
    switch (node->kind) {
    case StmtKind::Block: return visitor(as<BlockStatement>(node));
    case StmtKind::VariableDeclaration: return visitor(as<VariableDeclaration>(node));
    case StmtKind::VariableUnpackDeclaration: return visitor(as<VariableUnpackDeclaration>(node));
    case StmtKind::FunctionDeclaration: return visitor(as<FunctionDeclaration>(node));
    case StmtKind::ClassDeclaration: return visitor(as<ClassDeclaration>(node));
    case StmtKind::TraitDeclaration: return visitor(as<TraitDeclaration>(node));
    case StmtKind::ImportDeclaration: return visitor(as<ImportDeclaration>(node));
    case StmtKind::IfStatement: return visitor(as<IfStatement>(node));
    case StmtKind::WhileStatement: return visitor(as<WhileStatement>(node));
    case StmtKind::ForStatement: return visitor(as<ForStatement>(node));
    case StmtKind::SwitchStatement: return visitor(as<SwitchStatement>(node));
    case StmtKind::TryStatement: return visitor(as<TryStatement>(node));
    case StmtKind::ReturnStatement: return visitor(as<ReturnStatement>(node));
    case StmtKind::LoopControlStatement: return visitor(as<LoopControlStatement>(node));
    case StmtKind::ThrowStatement: return visitor(as<ThrowStatement>(node));
    case StmtKind::DieStatement: return visitor(as<DieStatement>(node));
    case StmtKind::PostfixConditionalStatement:
        return visitor(as<PostfixConditionalStatement>(node));
    case StmtKind::KeywordStatement: return visitor(as<KeywordStatement>(node));
    case StmtKind::ExpressionStatement: return visitor(as<ExpressionStatement>(node));
    }
    // Every kind is named above; a kind added later fails here first.
    __builtin_unreachable();
}

template <typename Node, typename Visitor>
requires std::is_same_v<std::remove_const_t<Node>, Expr>
decltype(auto) visit(Node* node, Visitor&& visitor) {
    switch (node->kind) {
    case ExprKind::Identifier: return visitor(as<Identifier>(node));
    case ExprKind::NumberLiteral: return visitor(as<NumberLiteral>(node));
    case ExprKind::StringLiteral: return visitor(as<StringLiteral>(node));
    case ExprKind::BinaryStringLiteral: return visitor(as<BinaryStringLiteral>(node));
    case ExprKind::RegexLiteral: return visitor(as<RegexLiteral>(node));
    case ExprKind::BooleanLiteral: return visitor(as<BooleanLiteral>(node));
    case ExprKind::NullLiteral: return visitor(as<NullLiteral>(node));
    case ExprKind::ArrayLiteral: return visitor(as<ArrayLiteral>(node));
    case ExprKind::SetLiteral: return visitor(as<SetLiteral>(node));
    case ExprKind::BagLiteral: return visitor(as<BagLiteral>(node));
    case ExprKind::DictLiteral: return visitor(as<DictLiteral>(node));
    case ExprKind::PairListLiteral: return visitor(as<PairListLiteral>(node));
    case ExprKind::TemplateLiteral: return visitor(as<TemplateLiteral>(node));
    case ExprKind::Unary: return visitor(as<Unary>(node));
    case ExprKind::Binary: return visitor(as<Binary>(node));
    case ExprKind::Ternary: return visitor(as<Ternary>(node));
    case ExprKind::DefinedOr: return visitor(as<DefinedOr>(node));
    case ExprKind::Assignment: return visitor(as<Assignment>(node));
    case ExprKind::Call: return visitor(as<Call>(node));
    case ExprKind::MemberAccess: return visitor(as<MemberAccess>(node));
    case ExprKind::DynamicMemberCall: return visitor(as<DynamicMemberCall>(node));
    case ExprKind::Index: return visitor(as<Index>(node));
    case ExprKind::Slice: return visitor(as<Slice>(node));
    case ExprKind::DictAccess: return visitor(as<DictAccess>(node));
    case ExprKind::PostfixUpdate: return visitor(as<PostfixUpdate>(node));
    case ExprKind::Lambda: return visitor(as<Lambda>(node));
    case ExprKind::FunctionExpression: return visitor(as<FunctionExpression>(node));
    case ExprKind::LetExpression: return visitor(as<LetExpression>(node));
    case ExprKind::TryExpression: return visitor(as<TryExpression>(node));
    case ExprKind::DoExpression: return visitor(as<DoExpression>(node));
    case ExprKind::AwaitExpression: return visitor(as<AwaitExpression>(node));
    case ExprKind::SpawnExpression: return visitor(as<SpawnExpression>(node));
    case ExprKind::SuperCall: return visitor(as<SuperCall>(node));
    }
    // Every kind is named above; a kind added later fails here first.
    __builtin_unreachable();
}

// Calls `declared` with each name a declaration binds in the scope it runs
// in, in order; every other statement declares none. A wildcard import
// binds names no tree shows, which this does not tell.
template <typename F>
void for_each_declared_name(const Stmt* statement, F&& declared) {
    visit(statement,
          Overloaded{
              [&](const VariableDeclaration* declaration) { declared(declaration->name); },
              [&](const VariableUnpackDeclaration* declaration) {
                  for (const DeclarationBindingEntry& entry : declaration->pattern.entries)
                      declared(entry.name);
              },
              [&](const FunctionDeclaration* declaration) { declared(declaration->name); },
              [&](const ClassDeclaration* declaration) { declared(declaration->name); },
              [&](const TraitDeclaration* declaration) { declared(declaration->name); },
              [&](const ImportDeclaration* import) {
                  for (const ImportSpecifier& specifier : import->specifiers)
                      declared(specifier.local);
              },
              [](const Stmt*) {},
          });
}

} // namespace tevo::ast
