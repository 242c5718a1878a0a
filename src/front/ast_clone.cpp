#include "front/ast_clone.h"

namespace tevo::ast {

namespace {

class Cloner {
public:
    explicit Cloner(Arena& arena) : m_arena(arena) {}

    template <typename T>
    T* copy_node(const T* node) {
        static_assert(std::is_trivially_copyable_v<T>);
        return m_arena.make<T>(*node);
    }

    std::string_view text(std::string_view value) { return m_arena.copy(value); }

    template <typename T, typename F>
    List<T> list(List<T> items, F&& fix) {
        List<T> out = m_arena.copy(std::span<const T>(items));
        for (T& item : out)
            fix(item);
        return out;
    }

    List<Symbol> symbols(List<Symbol> items) {
        return m_arena.copy(std::span<const Symbol>(items));
    }

    Expr* expr(const Expr* node);
    Stmt* stmt(const Stmt* node);

    BlockStatement* block(const BlockStatement* node) {
        return node ? static_cast<BlockStatement*>(stmt(node)) : nullptr;
    }
    Expr* optional(const Expr* node) { return node ? expr(node) : nullptr; }

    List<Expr*> expressions(List<Expr*> items) {
        return list(items, [&](Expr*& e) { e = expr(e); });
    }
    List<Stmt*> statements(List<Stmt*> items) {
        return list(items, [&](Stmt*& s) { s = stmt(s); });
    }
    void key(DictKey& k) {
        k.value = text(k.value);
        k.expression = optional(k.expression);
    }
    List<Parameter> params(List<Parameter> items) {
        return list(items, [&](Parameter& p) { p.default_value = optional(p.default_value); });
    }
    List<CallArgument> arguments(List<CallArgument> items) {
        return list(items, [&](CallArgument& a) {
            key(a.name);
            a.value = expr(a.value);
        });
    }
    List<DictEntry> entries(List<DictEntry> items) {
        return list(items, [&](DictEntry& e) {
            key(e.key);
            e.value = expr(e.value);
        });
    }
    List<TemplatePart> parts(List<TemplatePart> items) {
        return list(items, [&](TemplatePart& p) {
            p.value = text(p.value);
            p.expression = optional(p.expression);
        });
    }
    List<CatchClause> handlers(List<CatchClause> items) {
        return list(items, [&](CatchClause& c) {
            if (c.binding)
                c.binding = copy_node(c.binding);
            c.body = block(c.body);
        });
    }
    List<ClassMember> members(List<ClassMember> items) {
        return list(items, [&](ClassMember& m) {
            switch (m.kind) {
            case ClassMember::Kind::Field:
                m.field = copy_node(m.field);
                m.field->accessors = symbols(m.field->accessors);
                m.field->default_value = optional(m.field->default_value);
                break;
            case ClassMember::Kind::Method:
                m.method = copy_node(m.method);
                m.method->params = params(m.method->params);
                m.method->body = block(m.method->body);
                break;
            case ClassMember::Kind::Class:
                m.class_declaration = static_cast<ClassDeclaration*>(stmt(m.class_declaration));
                break;
            case ClassMember::Kind::Trait:
                m.trait_declaration = static_cast<TraitDeclaration*>(stmt(m.trait_declaration));
                break;
            }
        });
    }

private:
    Arena& m_arena;
};

Expr* Cloner::expr(const Expr* node) {
    switch (node->kind) {
    case ExprKind::Identifier: return copy_node(as<Identifier>(node));
    case ExprKind::BooleanLiteral: return copy_node(as<BooleanLiteral>(node));
    case ExprKind::NullLiteral: return copy_node(as<NullLiteral>(node));
    case ExprKind::NumberLiteral: {
        auto* e = copy_node(as<NumberLiteral>(node));
        e->value = text(e->value);
        return e;
    }
    case ExprKind::StringLiteral: {
        auto* e = copy_node(as<StringLiteral>(node));
        e->value = text(e->value);
        return e;
    }
    case ExprKind::BinaryStringLiteral: {
        auto* e = copy_node(as<BinaryStringLiteral>(node));
        e->bytes = text(e->bytes);
        return e;
    }
    case ExprKind::RegexLiteral: {
        auto* e = copy_node(as<RegexLiteral>(node));
        e->pattern = text(e->pattern);
        e->parts = parts(e->parts);
        if (e->cache_key)
            e->cache_key = text(*e->cache_key);
        return e;
    }
    case ExprKind::ArrayLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::BagLiteral: {
        // The three share one layout.
        auto* e = copy_node(static_cast<const ArrayLiteral*>(node));
        e->elements = expressions(e->elements);
        return e;
    }
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral: {
        auto* e = copy_node(static_cast<const DictLiteral*>(node));
        e->entries = entries(e->entries);
        return e;
    }
    case ExprKind::TemplateLiteral: {
        auto* e = copy_node(as<TemplateLiteral>(node));
        e->parts = parts(e->parts);
        return e;
    }
    case ExprKind::Unary: {
        auto* e = copy_node(as<Unary>(node));
        e->argument = expr(e->argument);
        e->traits = symbols(e->traits);
        return e;
    }
    case ExprKind::Binary: {
        auto* e = copy_node(as<Binary>(node));
        e->left = expr(e->left);
        e->right = expr(e->right);
        return e;
    }
    case ExprKind::Ternary: {
        auto* e = copy_node(as<Ternary>(node));
        e->test = expr(e->test);
        e->consequent = expr(e->consequent);
        e->alternate = expr(e->alternate);
        return e;
    }
    case ExprKind::DefinedOr: {
        auto* e = copy_node(as<DefinedOr>(node));
        e->left = expr(e->left);
        e->right = expr(e->right);
        return e;
    }
    case ExprKind::Assignment: {
        auto* e = copy_node(as<Assignment>(node));
        e->left = expr(e->left);
        e->right = expr(e->right);
        return e;
    }
    case ExprKind::Call: {
        auto* e = copy_node(as<Call>(node));
        e->callee = expr(e->callee);
        e->arguments = arguments(e->arguments);
        return e;
    }
    case ExprKind::MemberAccess: {
        auto* e = copy_node(as<MemberAccess>(node));
        e->object = expr(e->object);
        return e;
    }
    case ExprKind::DynamicMemberCall: {
        auto* e = copy_node(as<DynamicMemberCall>(node));
        e->object = expr(e->object);
        e->member = expr(e->member);
        e->arguments = arguments(e->arguments);
        return e;
    }
    case ExprKind::Index: {
        auto* e = copy_node(as<Index>(node));
        e->object = expr(e->object);
        e->index = expr(e->index);
        return e;
    }
    case ExprKind::Slice: {
        auto* e = copy_node(as<Slice>(node));
        e->object = expr(e->object);
        e->start = optional(e->start);
        e->end = optional(e->end);
        return e;
    }
    case ExprKind::DictAccess: {
        auto* e = copy_node(as<DictAccess>(node));
        e->object = expr(e->object);
        key(e->key);
        return e;
    }
    case ExprKind::PostfixUpdate: {
        auto* e = copy_node(as<PostfixUpdate>(node));
        e->argument = expr(e->argument);
        return e;
    }
    case ExprKind::Lambda: {
        auto* e = copy_node(as<Lambda>(node));
        e->params = params(e->params);
        e->body = expr(e->body);
        return e;
    }
    case ExprKind::FunctionExpression: {
        auto* e = copy_node(as<FunctionExpression>(node));
        e->params = params(e->params);
        e->body = block(e->body);
        return e;
    }
    case ExprKind::LetExpression: {
        auto* e = copy_node(as<LetExpression>(node));
        e->init = optional(e->init);
        return e;
    }
    case ExprKind::TryExpression: {
        auto* e = copy_node(as<TryExpression>(node));
        e->body = block(e->body);
        e->handlers = handlers(e->handlers);
        return e;
    }
    case ExprKind::DoExpression:
    case ExprKind::AwaitExpression:
    case ExprKind::SpawnExpression: {
        auto* e = copy_node(static_cast<const DoExpression*>(node));
        e->body = block(e->body);
        return e;
    }
    case ExprKind::SuperCall: {
        auto* e = copy_node(as<SuperCall>(node));
        e->arguments = arguments(e->arguments);
        return e;
    }
    }
    return nullptr;
}

Stmt* Cloner::stmt(const Stmt* node) {
    switch (node->kind) {
    case StmtKind::Block: {
        auto* s = copy_node(as<BlockStatement>(node));
        s->statements = statements(s->statements);
        return s;
    }
    case StmtKind::VariableDeclaration: {
        auto* s = copy_node(as<VariableDeclaration>(node));
        s->init = optional(s->init);
        return s;
    }
    case StmtKind::VariableUnpackDeclaration: {
        auto* s = copy_node(as<VariableUnpackDeclaration>(node));
        s->pattern.entries = list(s->pattern.entries, [&](DeclarationBindingEntry& e) {
            key(e.key);
            e.default_value = optional(e.default_value);
        });
        s->init = expr(s->init);
        return s;
    }
    case StmtKind::FunctionDeclaration: {
        auto* s = copy_node(as<FunctionDeclaration>(node));
        s->params = params(s->params);
        s->body = block(s->body);
        return s;
    }
    case StmtKind::ClassDeclaration: {
        auto* s = copy_node(as<ClassDeclaration>(node));
        s->traits = symbols(s->traits);
        s->body = members(s->body);
        return s;
    }
    case StmtKind::TraitDeclaration: {
        auto* s = copy_node(as<TraitDeclaration>(node));
        s->body = members(s->body);
        return s;
    }
    case StmtKind::ImportDeclaration: {
        auto* s = copy_node(as<ImportDeclaration>(node));
        s->specifiers = list(s->specifiers, [](ImportSpecifier&) {});
        if (s->condition) {
            s->condition = copy_node(s->condition);
            s->condition->test = expr(s->condition->test);
        }
        return s;
    }
    case StmtKind::IfStatement: {
        auto* s = copy_node(as<IfStatement>(node));
        s->test = expr(s->test);
        s->consequent = block(s->consequent);
        s->alternate = s->alternate ? stmt(s->alternate) : nullptr;
        return s;
    }
    case StmtKind::WhileStatement: {
        auto* s = copy_node(as<WhileStatement>(node));
        s->test = expr(s->test);
        s->body = block(s->body);
        return s;
    }
    case StmtKind::ForStatement: {
        auto* s = copy_node(as<ForStatement>(node));
        s->iterable = expr(s->iterable);
        s->body = block(s->body);
        s->else_block = block(s->else_block);
        return s;
    }
    case StmtKind::SwitchStatement: {
        auto* s = copy_node(as<SwitchStatement>(node));
        s->discriminant = expr(s->discriminant);
        s->cases = list(s->cases, [&](SwitchCase& c) {
            c.values = expressions(c.values);
            c.operators = symbols(c.operators);
            c.comparisons = m_arena.copy(std::span<const BinaryOp>(c.comparisons));
            c.consequent = statements(c.consequent);
        });
        if (s->default_body)
            s->default_body = statements(*s->default_body);
        if (s->index)
            s->index = list(*s->index, [&](SwitchIndexEntry& e) { e.key = text(e.key); });
        return s;
    }
    case StmtKind::TryStatement: {
        auto* s = copy_node(as<TryStatement>(node));
        s->body = block(s->body);
        s->handlers = handlers(s->handlers);
        return s;
    }
    case StmtKind::ReturnStatement: {
        auto* s = copy_node(as<ReturnStatement>(node));
        s->argument = optional(s->argument);
        return s;
    }
    case StmtKind::LoopControlStatement: return copy_node(as<LoopControlStatement>(node));
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement: {
        auto* s = copy_node(static_cast<const ThrowStatement*>(node));
        s->argument = expr(s->argument);
        return s;
    }
    case StmtKind::PostfixConditionalStatement: {
        auto* s = copy_node(as<PostfixConditionalStatement>(node));
        s->statement = stmt(s->statement);
        s->test = expr(s->test);
        return s;
    }
    case StmtKind::KeywordStatement: {
        auto* s = copy_node(as<KeywordStatement>(node));
        s->arguments = expressions(s->arguments);
        return s;
    }
    case StmtKind::ExpressionStatement: {
        auto* s = copy_node(as<ExpressionStatement>(node));
        s->expression = expr(s->expression);
        return s;
    }
    }
    return nullptr;
}

} // namespace

Expr* clone(Arena& arena, const Expr* node) {
    return Cloner(arena).expr(node);
}
Stmt* clone(Arena& arena, const Stmt* node) {
    return Cloner(arena).stmt(node);
}
BlockStatement* clone(Arena& arena, const BlockStatement* node) {
    return Cloner(arena).block(node);
}

} // namespace tevo::ast
