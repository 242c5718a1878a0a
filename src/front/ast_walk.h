#pragma once

// Visits the direct children of a node: `visit` is called with each child
// expression (const Expr*) and each child statement (const Stmt*, blocks
// included), in field order. Null children are skipped.

#include "front/ast.h"
#include "front/ast_visit.h"

namespace tevo::ast {

namespace walk_detail {

template <typename F>
void expr(const Expr* node, F& visit) {
    if (node)
        visit(node);
}

template <typename F>
void stmt(const Stmt* node, F& visit) {
    if (node)
        visit(node);
}

template <typename F>
void key(const DictKey& key, F& visit) {
    expr(key.expression, visit);
}

template <typename F>
void params(List<Parameter> params, F& visit) {
    for (const Parameter& p : params)
        expr(p.default_value, visit);
}

template <typename F>
void arguments(List<CallArgument> arguments, F& visit) {
    for (const CallArgument& a : arguments) {
        key(a.name, visit);
        expr(a.value, visit);
    }
}

template <typename F>
void parts(List<TemplatePart> parts, F& visit) {
    for (const TemplatePart& p : parts)
        expr(p.expression, visit);
}

template <typename F>
void handlers(List<CatchClause> handlers, F& visit) {
    for (const CatchClause& c : handlers)
        stmt(c.body, visit);
}

template <typename F>
void statements(List<Stmt*> statements, F& visit) {
    for (const Stmt* s : statements)
        stmt(s, visit);
}

template <typename F>
void members(List<ClassMember> members, F& visit) {
    for (const ClassMember& m : members) {
        switch (m.kind) {
        case ClassMember::Kind::Field: expr(m.field->default_value, visit); break;
        case ClassMember::Kind::Method:
            params(m.method->params, visit);
            stmt(m.method->body, visit);
            break;
        case ClassMember::Kind::Class: stmt(m.class_declaration, visit); break;
        case ClassMember::Kind::Trait: stmt(m.trait_declaration, visit); break;
        }
    }
}

} // namespace walk_detail

template <typename F>
void for_each_child(const Expr* node, F&& visit) {
    using namespace walk_detail;
    switch (node->kind) {
    case ExprKind::Identifier:
    case ExprKind::NumberLiteral:
    case ExprKind::StringLiteral:
    case ExprKind::BinaryStringLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral: return;
    case ExprKind::RegexLiteral: parts(as<RegexLiteral>(node)->parts, visit); return;
    case ExprKind::ArrayLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::BagLiteral:
        for (const Expr* e : static_cast<const ArrayLiteral*>(node)->elements)
            expr(e, visit);
        return;
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral:
        for (const DictEntry& entry : static_cast<const DictLiteral*>(node)->entries) {
            key(entry.key, visit);
            expr(entry.value, visit);
        }
        return;
    case ExprKind::TemplateLiteral: parts(as<TemplateLiteral>(node)->parts, visit); return;
    case ExprKind::Unary: expr(as<Unary>(node)->argument, visit); return;
    case ExprKind::Binary:
        expr(as<Binary>(node)->left, visit);
        expr(as<Binary>(node)->right, visit);
        return;
    case ExprKind::Ternary:
        expr(as<Ternary>(node)->test, visit);
        expr(as<Ternary>(node)->consequent, visit);
        expr(as<Ternary>(node)->alternate, visit);
        return;
    case ExprKind::DefinedOr:
        expr(as<DefinedOr>(node)->left, visit);
        expr(as<DefinedOr>(node)->right, visit);
        return;
    case ExprKind::Assignment:
        expr(as<Assignment>(node)->left, visit);
        expr(as<Assignment>(node)->right, visit);
        return;
    case ExprKind::Call:
        expr(as<Call>(node)->callee, visit);
        arguments(as<Call>(node)->arguments, visit);
        return;
    case ExprKind::MemberAccess: expr(as<MemberAccess>(node)->object, visit); return;
    case ExprKind::DynamicMemberCall:
        expr(as<DynamicMemberCall>(node)->object, visit);
        expr(as<DynamicMemberCall>(node)->member, visit);
        arguments(as<DynamicMemberCall>(node)->arguments, visit);
        return;
    case ExprKind::Index:
        expr(as<Index>(node)->object, visit);
        expr(as<Index>(node)->index, visit);
        return;
    case ExprKind::Slice:
        expr(as<Slice>(node)->object, visit);
        expr(as<Slice>(node)->start, visit);
        expr(as<Slice>(node)->end, visit);
        return;
    case ExprKind::DictAccess:
        expr(as<DictAccess>(node)->object, visit);
        key(as<DictAccess>(node)->key, visit);
        return;
    case ExprKind::PostfixUpdate: expr(as<PostfixUpdate>(node)->argument, visit); return;
    case ExprKind::Lambda:
        params(as<Lambda>(node)->params, visit);
        expr(as<Lambda>(node)->body, visit);
        return;
    case ExprKind::FunctionExpression:
        params(as<FunctionExpression>(node)->params, visit);
        stmt(as<FunctionExpression>(node)->body, visit);
        return;
    case ExprKind::LetExpression: expr(as<LetExpression>(node)->init, visit); return;
    case ExprKind::TryExpression:
        stmt(as<TryExpression>(node)->body, visit);
        handlers(as<TryExpression>(node)->handlers, visit);
        return;
    case ExprKind::DoExpression:
    case ExprKind::AwaitExpression:
    case ExprKind::SpawnExpression:
        stmt(static_cast<const DoExpression*>(node)->body, visit);
        return;
    case ExprKind::SuperCall: arguments(as<SuperCall>(node)->arguments, visit); return;
    }
}

template <typename F>
void for_each_child(const Stmt* node, F&& visit) {
    using namespace walk_detail;
    ast::visit(
        node, Overloaded{
                  [&](const BlockStatement* block) { statements(block->statements, visit); },
                  [&](const VariableDeclaration* declaration) { expr(declaration->init, visit); },
                  [&](const VariableUnpackDeclaration* declaration) {
                      for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                          key(entry.key, visit);
                          expr(entry.default_value, visit);
                      }
                      expr(declaration->init, visit);
                  },
                  [&](const FunctionDeclaration* declaration) {
                      params(declaration->params, visit);
                      stmt(declaration->body, visit);
                  },
                  [&](const ClassDeclaration* declaration) { members(declaration->body, visit); },
                  [&](const TraitDeclaration* declaration) { members(declaration->body, visit); },
                  [&](const ImportDeclaration* import) {
                      if (import->condition)
                          expr(import->condition->test, visit);
                  },
                  [&](const IfStatement* branch) {
                      expr(branch->test, visit);
                      stmt(branch->consequent, visit);
                      stmt(branch->alternate, visit);
                  },
                  [&](const WhileStatement* loop) {
                      expr(loop->test, visit);
                      stmt(loop->body, visit);
                  },
                  [&](const ForStatement* loop) {
                      expr(loop->iterable, visit);
                      stmt(loop->body, visit);
                      stmt(loop->else_block, visit);
                  },
                  [&](const SwitchStatement* switch_statement) {
                      expr(switch_statement->discriminant, visit);
                      for (const SwitchCase& switch_case : switch_statement->cases) {
                          for (const Expr* value : switch_case.values)
                              expr(value, visit);
                          statements(switch_case.consequent, visit);
                      }
                      if (switch_statement->default_body)
                          statements(*switch_statement->default_body, visit);
                  },
                  [&](const TryStatement* attempt) {
                      stmt(attempt->body, visit);
                      handlers(attempt->handlers, visit);
                  },
                  [&](const ReturnStatement* statement) { expr(statement->argument, visit); },
                  [&](const LoopControlStatement*) {},
                  [&](const ThrowStatement* statement) { expr(statement->argument, visit); },
                  [&](const DieStatement* statement) { expr(statement->argument, visit); },
                  [&](const PostfixConditionalStatement* conditional) {
                      stmt(conditional->statement, visit);
                      expr(conditional->test, visit);
                  },
                  [&](const KeywordStatement* keyword) {
                      for (const Expr* argument : keyword->arguments)
                          expr(argument, visit);
                  },
                  [&](const ExpressionStatement* statement) { expr(statement->expression, visit); },
              });
}

} // namespace tevo::ast
