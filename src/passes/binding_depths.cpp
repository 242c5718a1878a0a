#include "common/names.h"
#include "passes/binding_depths.h"

#include "front/ast_walk.h"
#include "passes/global_names.h"
#include "passes/scope_stack.h"

#include <vector>

namespace tevo::optimizer {


using namespace ast;

namespace {


constexpr std::string_view kMethodScopeNames[] = {
    "self", "this", "__current_class__", "__method_name__", "__is_static_method__",
};

// The names a scope may hold, and whether it may hold any name at all.
struct ScopeNames {
    std::vector<Symbol> names;
    bool opaque = false;

    void add(Symbol name) { names.push_back(name); }
};

bool is_topic_pipe(const Expr* expression) {
    return is<Binary>(expression) && is_pipe(as<Binary>(expression)->op);
}

// The replacement of a "~=" assignment, which runs in a scope of its own.
const Binary* replacement_arrow(const Expr* expression) {
    if (!is<Assignment>(expression) || as<Assignment>(expression)->op != AssignOp::Replace)
        return nullptr;
    const Expr* right = as<Assignment>(expression)->right;
    return is<Binary>(right) && as<Binary>(right)->op == BinaryOp::Replacement ? as<Binary>(right) : nullptr;
}

// What code running in one scope binds there. It stops wherever the
// evaluator enters another scope.
class ScopeCollector {
public:
    explicit ScopeCollector(ScopeNames& out) : m_out(out) {}

    void statements(List<Stmt*> list) {
        for (const Stmt* statement : list)
            this->statement(statement);
    }

    void block(const BlockStatement* block) {
        if (!block->needs_lexical_scope)
            statements(block->statements);
    }

    void statement(const Stmt* node) {
        switch (node->kind) {
        case StmtKind::Block: block(as<BlockStatement>(node)); return;
        case StmtKind::VariableDeclaration:
            m_out.add(as<VariableDeclaration>(node)->name);
            optional(as<VariableDeclaration>(node)->init);
            return;
        case StmtKind::VariableUnpackDeclaration: {
            auto* declaration = as<VariableUnpackDeclaration>(node);
            expression(declaration->init);
            for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                m_out.add(entry.name);
                key(entry.key);
                optional(entry.default_value);
            }
            return;
        }
        case StmtKind::FunctionDeclaration: m_out.add(as<FunctionDeclaration>(node)->name); return;
        case StmtKind::ClassDeclaration: m_out.add(as<ClassDeclaration>(node)->name); return;
        case StmtKind::TraitDeclaration: m_out.add(as<TraitDeclaration>(node)->name); return;
        case StmtKind::ImportDeclaration: {
            auto* import = as<ImportDeclaration>(node);
            if (import->import_all)
                m_out.opaque = true;
            for (const ImportSpecifier& specifier : import->specifiers)
                m_out.add(specifier.local);
            if (import->condition)
                expression(import->condition->test);
            return;
        }
        case StmtKind::IfStatement: {
            auto* branch = as<IfStatement>(node);
            expression(branch->test);
            block(branch->consequent);
            if (branch->alternate)
                statement(branch->alternate);
            return;
        }
        case StmtKind::WhileStatement:
            expression(as<WhileStatement>(node)->test);
            block(as<WhileStatement>(node)->body);
            return;
        case StmtKind::ForStatement:
            expression(as<ForStatement>(node)->iterable);
            if (auto* otherwise = as<ForStatement>(node)->else_block)
                block(otherwise);
            return;
        case StmtKind::SwitchStatement: expression(as<SwitchStatement>(node)->discriminant); return;
        case StmtKind::TryStatement: block(as<TryStatement>(node)->body); return;
        case StmtKind::ReturnStatement: optional(as<ReturnStatement>(node)->argument); return;
        case StmtKind::LoopControlStatement: return;
        case StmtKind::ThrowStatement:
        case StmtKind::DieStatement:
            expression(static_cast<const ThrowStatement*>(node)->argument);
            return;
        case StmtKind::ExpressionStatement:
            expression(as<ExpressionStatement>(node)->expression);
            return;
        case StmtKind::PostfixConditionalStatement:
            statement(as<PostfixConditionalStatement>(node)->statement);
            expression(as<PostfixConditionalStatement>(node)->test);
            return;
        case StmtKind::KeywordStatement:
            for (const Expr* argument : as<KeywordStatement>(node)->arguments)
                expression(argument);
            return;
        }
    }

    void expression(const Expr* node) {
        switch (node->kind) {
        case ExprKind::LetExpression:
            m_out.add(as<LetExpression>(node)->name);
            optional(as<LetExpression>(node)->init);
            return;
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression: return; // their own scopes
        case ExprKind::TryExpression: block(as<TryExpression>(node)->body); return;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression: block(static_cast<const DoExpression*>(node)->body); return;
        case ExprKind::Binary:
            if (is_topic_pipe(node)) {
                auto* pipe = as<Binary>(node);
                expression(pipe->op == BinaryOp::PipeForward ? pipe->left : pipe->right);
                return;
            }
            break;
        case ExprKind::Assignment:
            if (const Binary* arrow = replacement_arrow(node)) {
                expression(as<Assignment>(node)->left);
                expression(arrow->left);
                return;
            }
            break;
        default: break;
        }
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(child);
        });
    }

private:
    void optional(const Expr* node) {
        if (node)
            expression(node);
    }
    void key(const DictKey& key) {
        if (key.kind == DictKey::Kind::Expression)
            expression(key.expression);
    }

    ScopeNames& m_out;
};

class DepthAnnotator {
public:
    void program(Program& program) {
        ScopeNames names;
        for (const GlobalName& global : kGlobalNames)
            if (is_bound_globally(global.kind))
                names.add(Symbol::intern(global.name));
        ScopeCollector(names).statements(program.statements);
        // The stack starts with the global scope open.
        fill_innermost(names);
        statements(program.statements);
    }

private:
    // ------------------------------------------------------------------
    // Scopes

    void fill_innermost(const ScopeNames& names) {
        for (Symbol name : names.names)
            m_scopes.set(name, true);
        if (names.opaque)
            m_opaque_levels.push_back(m_scopes.innermost_level());
    }

    template <typename F>
    void in_scope(const ScopeNames& names, F&& body) {
        m_scopes.push();
        fill_innermost(names);
        body();
        if (!m_opaque_levels.empty() && m_opaque_levels.back() == m_scopes.innermost_level())
            m_opaque_levels.pop_back();
        m_scopes.pop();
    }

    // The scope a statement list runs in, holding what it declares.
    template <typename F>
    void in_list_scope(List<Stmt*> list, ScopeNames names, F&& body) {
        ScopeCollector(names).statements(list);
        in_scope(names, body);
    }

    void resolve(Identifier* identifier) {
        auto* binding = m_scopes.find(identifier->name);
        int64_t level = binding ? static_cast<int64_t>(binding->level) : -1;
        if (!m_opaque_levels.empty())
            level = std::max<int64_t>(level, m_opaque_levels.back());
        if (level < 0) {
            identifier->binding_depth.reset();
            return;
        }
        identifier->binding_depth = static_cast<uint32_t>(m_scopes.innermost_level() - level);
    }

    // ------------------------------------------------------------------
    // Statements

    void statements(List<Stmt*> list) {
        for (Stmt* statement : list)
            this->statement(statement);
    }

    void block(BlockStatement* block) {
        if (block->needs_lexical_scope)
            in_list_scope(block->statements, {}, [&] { statements(block->statements); });
        else
            statements(block->statements);
    }

    // Parameter defaults run in a scope of their own under the defining
    // scope; the body's statements run in the call scope itself.
    void parameter_defaults(List<Parameter> params) {
        for (Parameter& parameter : params) {
            if (!parameter.default_value)
                continue;
            ScopeNames names;
            ScopeCollector(names).expression(parameter.default_value);
            in_scope(names, [&] { expression(parameter.default_value); });
        }
    }

    static ScopeNames call_scope_names(List<Parameter> params) {
        ScopeNames names;
        for (const Parameter& parameter : params)
            names.add(parameter.name);
        names.add(tevo::names().argc);
        return names;
    }

    void function(List<Parameter> params, BlockStatement* body) {
        parameter_defaults(params);
        in_list_scope(body->statements, call_scope_names(params),
                      [&] { statements(body->statements); });
    }

    void method(MethodDeclaration* method) {
        ScopeNames method_scope;
        for (std::string_view name : kMethodScopeNames)
            method_scope.add(Symbol::intern(name));
        method_scope.opaque = true; // the receiver's fields
        in_scope(method_scope, [&] { function(method->params, method->body); });
    }

    void members(List<ClassMember> members) {
        for (ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field: break;
            case ClassMember::Kind::Method: method(member.method); break;
            case ClassMember::Kind::Class: this->members(member.class_declaration->body); break;
            case ClassMember::Kind::Trait: this->members(member.trait_declaration->body); break;
            }
        }
    }

    void catch_clauses(List<CatchClause> handlers) {
        for (CatchClause& clause : handlers) {
            ScopeNames names;
            names.add(clause.binding && clause.binding->name ? clause.binding->name
                                                             : tevo::names().caught);
            in_scope(names, [&] { block(clause.body); });
        }
    }

    void statement(Stmt* node) {
        switch (node->kind) {
        case StmtKind::Block: block(as<BlockStatement>(node)); return;
        case StmtKind::VariableDeclaration: optional(as<VariableDeclaration>(node)->init); return;
        case StmtKind::VariableUnpackDeclaration: {
            auto* declaration = as<VariableUnpackDeclaration>(node);
            expression(declaration->init);
            for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                key(entry.key);
                optional(entry.default_value);
            }
            return;
        }
        case StmtKind::FunctionDeclaration:
            function(as<FunctionDeclaration>(node)->params, as<FunctionDeclaration>(node)->body);
            return;
        case StmtKind::ClassDeclaration: members(as<ClassDeclaration>(node)->body); return;
        case StmtKind::TraitDeclaration: members(as<TraitDeclaration>(node)->body); return;
        case StmtKind::ImportDeclaration:
            if (auto* condition = as<ImportDeclaration>(node)->condition)
                expression(condition->test);
            return;
        case StmtKind::IfStatement: {
            auto* branch = as<IfStatement>(node);
            expression(branch->test);
            block(branch->consequent);
            if (branch->alternate)
                statement(branch->alternate);
            return;
        }
        case StmtKind::WhileStatement:
            expression(as<WhileStatement>(node)->test);
            block(as<WhileStatement>(node)->body);
            return;
        case StmtKind::ForStatement: {
            auto* loop = as<ForStatement>(node);
            expression(loop->iterable);
            ScopeNames iteration;
            iteration.add(loop->variable);
            in_list_scope(loop->body->statements, std::move(iteration),
                          [&] { statements(loop->body->statements); });
            if (loop->else_block)
                block(loop->else_block);
            return;
        }
        case StmtKind::SwitchStatement: {
            auto* switch_statement = as<SwitchStatement>(node);
            expression(switch_statement->discriminant);
            for (SwitchCase& switch_case : switch_statement->cases) {
                for (Expr* value : switch_case.values) {
                    ScopeNames test;
                    test.add(names().switch_value);
                    ScopeCollector(test).expression(value);
                    in_scope(test, [&] { expression(value); });
                }
                in_list_scope(switch_case.consequent, {},
                              [&] { statements(switch_case.consequent); });
            }
            if (switch_statement->default_body) {
                List<Stmt*> body = *switch_statement->default_body;
                in_list_scope(body, {}, [&] { statements(body); });
            }
            return;
        }
        case StmtKind::TryStatement:
            block(as<TryStatement>(node)->body);
            catch_clauses(as<TryStatement>(node)->handlers);
            return;
        case StmtKind::ReturnStatement: optional(as<ReturnStatement>(node)->argument); return;
        case StmtKind::LoopControlStatement: return;
        case StmtKind::ThrowStatement:
        case StmtKind::DieStatement:
            expression(static_cast<ThrowStatement*>(node)->argument);
            return;
        case StmtKind::ExpressionStatement:
            expression(as<ExpressionStatement>(node)->expression);
            return;
        case StmtKind::PostfixConditionalStatement:
            statement(as<PostfixConditionalStatement>(node)->statement);
            expression(as<PostfixConditionalStatement>(node)->test);
            return;
        case StmtKind::KeywordStatement:
            for (Expr* argument : as<KeywordStatement>(node)->arguments)
                expression(argument);
            return;
        }
    }

    // ------------------------------------------------------------------
    // Expressions

    void optional(Expr* node) {
        if (node)
            expression(node);
    }
    void key(DictKey& key) {
        if (key.kind == DictKey::Kind::Expression)
            expression(key.expression);
    }

    // An operand that runs in a scope of its own holding one name.
    void in_own_scope(Expr* operand, std::string_view name) {
        ScopeNames names;
        names.add(Symbol::intern(name));
        ScopeCollector(names).expression(operand);
        in_scope(names, [&] { expression(operand); });
    }

    void expression(Expr* node) {
        switch (node->kind) {
        case ExprKind::Identifier: resolve(as<Identifier>(node)); return;
        case ExprKind::Lambda: {
            auto* lambda = as<Lambda>(node);
            parameter_defaults(lambda->params);
            ScopeNames names = call_scope_names(lambda->params);
            ScopeCollector(names).expression(lambda->body);
            in_scope(names, [&] { expression(lambda->body); });
            return;
        }
        case ExprKind::FunctionExpression:
            function(as<FunctionExpression>(node)->params, as<FunctionExpression>(node)->body);
            return;
        case ExprKind::TryExpression:
            block(as<TryExpression>(node)->body);
            catch_clauses(as<TryExpression>(node)->handlers);
            return;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression: block(static_cast<DoExpression*>(node)->body); return;
        case ExprKind::Binary:
            if (is_topic_pipe(node)) {
                auto* pipe = as<Binary>(node);
                bool forward = pipe->op == BinaryOp::PipeForward;
                expression(forward ? pipe->left : pipe->right);
                in_own_scope(forward ? pipe->right : pipe->left, "^^");
                return;
            }
            break;
        case ExprKind::Assignment:
            if (const Binary* arrow = replacement_arrow(node)) {
                expression(as<Assignment>(node)->left);
                expression(arrow->left);
                in_own_scope(arrow->right, "m");
                return;
            }
            break;
        default: break;
        }
        for_each_child(node, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                expression(const_cast<Expr*>(child));
        });
    }

    passes::ScopeStack<bool> m_scopes;
    std::vector<uint32_t> m_opaque_levels; // innermost last
};

} // namespace

void annotate_binding_depths(Program& program) {
    DepthAnnotator().program(program);
}

} // namespace tevo::optimizer
