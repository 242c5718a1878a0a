#pragma once

// Visits the direct children of a node: `visit` is called with each child
// expression (const Expr*) and each child statement (const Stmt*, blocks
// included), in field order. Null children are skipped.

#include "front/ast.h"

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
    switch (node->kind) {
    case StmtKind::Block: statements(as<BlockStatement>(node)->statements, visit); return;
    case StmtKind::VariableDeclaration: expr(as<VariableDeclaration>(node)->init, visit); return;
    case StmtKind::VariableUnpackDeclaration: {
        auto* d = as<VariableUnpackDeclaration>(node);
        for (const DeclarationBindingEntry& entry : d->pattern.entries) {
            key(entry.key, visit);
            expr(entry.default_value, visit);
        }
        expr(d->init, visit);
        return;
    }
    case StmtKind::FunctionDeclaration:
        params(as<FunctionDeclaration>(node)->params, visit);
        stmt(as<FunctionDeclaration>(node)->body, visit);
        return;
    case StmtKind::ClassDeclaration: members(as<ClassDeclaration>(node)->body, visit); return;
    case StmtKind::TraitDeclaration: members(as<TraitDeclaration>(node)->body, visit); return;
    case StmtKind::ImportDeclaration:
        if (auto* condition = as<ImportDeclaration>(node)->condition)
            expr(condition->test, visit);
        return;
    case StmtKind::IfStatement:
        expr(as<IfStatement>(node)->test, visit);
        stmt(as<IfStatement>(node)->consequent, visit);
        stmt(as<IfStatement>(node)->alternate, visit);
        return;
    case StmtKind::WhileStatement:
        expr(as<WhileStatement>(node)->test, visit);
        stmt(as<WhileStatement>(node)->body, visit);
        return;
    case StmtKind::ForStatement:
        expr(as<ForStatement>(node)->iterable, visit);
        stmt(as<ForStatement>(node)->body, visit);
        stmt(as<ForStatement>(node)->else_block, visit);
        return;
    case StmtKind::SwitchStatement: {
        auto* s = as<SwitchStatement>(node);
        expr(s->discriminant, visit);
        for (const SwitchCase& c : s->cases) {
            for (const Expr* value : c.values)
                expr(value, visit);
            statements(c.consequent, visit);
        }
        if (s->default_body)
            statements(*s->default_body, visit);
        return;
    }
    case StmtKind::TryStatement:
        stmt(as<TryStatement>(node)->body, visit);
        handlers(as<TryStatement>(node)->handlers, visit);
        return;
    case StmtKind::ReturnStatement: expr(as<ReturnStatement>(node)->argument, visit); return;
    case StmtKind::LoopControlStatement: return;
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement:
        expr(static_cast<const ThrowStatement*>(node)->argument, visit);
        return;
    case StmtKind::PostfixConditionalStatement:
        stmt(as<PostfixConditionalStatement>(node)->statement, visit);
        expr(as<PostfixConditionalStatement>(node)->test, visit);
        return;
    case StmtKind::KeywordStatement:
        for (const Expr* e : as<KeywordStatement>(node)->arguments)
            expr(e, visit);
        return;
    case StmtKind::ExpressionStatement:
        expr(as<ExpressionStatement>(node)->expression, visit);
        return;
    }
}

} // namespace tevo::ast
