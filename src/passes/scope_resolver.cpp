#include "passes/scope_resolver.h"

#include "common/names.h"
#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "passes/global_names.h"
#include "passes/scope_stack.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <vector>

namespace tevo::passes {

using namespace ast;

namespace {

// The names one scope binds, each once, in the order code running there
// first binds them: a name's slot is its position.
struct ScopeNames {
    std::vector<Symbol> names;
    // The scope may bind any name besides (a wildcard import, a receiver's
    // fields).
    bool opaque = false;

    void add(Symbol name);
    std::optional<uint32_t> slot_of(Symbol name) const;

private:
    // Past a few names, each name's slot by name, so that a scope of
    // thousands of declarations is not searched name by name.
    static constexpr size_t kIndexedFrom = 16;
    absl::flat_hash_map<Symbol, uint32_t> m_slots;
};

void ScopeNames::add(Symbol name) {
    if (slot_of(name))
        return;
    if (names.size() >= kIndexedFrom) {
        if (m_slots.empty())
            for (uint32_t slot = 0; slot < names.size(); ++slot)
                m_slots.emplace(names[slot], slot);
        m_slots.emplace(name, static_cast<uint32_t>(names.size()));
    }
    names.push_back(name);
}

std::optional<uint32_t> ScopeNames::slot_of(Symbol name) const {
    if (!m_slots.empty()) {
        auto found = m_slots.find(name);
        return found == m_slots.end() ? std::nullopt : std::optional(found->second);
    }
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return std::nullopt;
    return static_cast<uint32_t>(found - names.begin());
}

constexpr std::string_view kMethodScopeNames[] = {
    "self", "this", "__current_class__", "__method_name__", "__is_static_method__",
};

// A topic pipe or a "~=" replacement: the operands it evaluates where it
// stands, in order, and the one it evaluates in a scope of its own that
// holds one name ("^^", "m").
struct OperandScopes {
    std::vector<Expr*> here;
    Expr* inner = nullptr;
    std::string_view name;
};

std::optional<OperandScopes> operand_scopes(const Expr* node) {
    if (is<Binary>(node) && is_pipe(as<Binary>(node)->op)) {
        auto* pipe = as<Binary>(node);
        bool forward = pipe->op == BinaryOp::PipeForward;
        return OperandScopes{
            {forward ? pipe->left : pipe->right}, forward ? pipe->right : pipe->left, "^^"};
    }
    if (!is<Assignment>(node) || as<Assignment>(node)->op != AssignOp::Replace)
        return std::nullopt;
    Expr* right = as<Assignment>(node)->right;
    if (!is<Binary>(right) || as<Binary>(right)->op != BinaryOp::Replacement)
        return std::nullopt;
    auto* arrow = as<Binary>(right);
    return OperandScopes{{as<Assignment>(node)->left, arrow->left}, arrow->right, "m"};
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
        visit(node,
              Overloaded{
                  [&](const BlockStatement* nested) { block(nested); },
                  // A declaration binds its names once their values are made.
                  [&](const VariableDeclaration* declaration) {
                      optional(declaration->init);
                      m_out.add(declaration->name);
                  },
                  [&](const VariableUnpackDeclaration* declaration) {
                      expression(declaration->init);
                      for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                          key(entry.key);
                          optional(entry.default_value);
                          m_out.add(entry.name);
                      }
                  },
                  // What runs inside functions, classes and traits runs
                  // in scopes of their own.
                  [&](const FunctionDeclaration* declaration) { m_out.add(declaration->name); },
                  [&](const ClassDeclaration* declaration) { m_out.add(declaration->name); },
                  [&](const TraitDeclaration* declaration) { m_out.add(declaration->name); },
                  [&](const ImportDeclaration* import) {
                      if (import->import_all)
                          m_out.opaque = true;
                      for_each_declared_name(import, [&](Symbol name) { m_out.add(name); });
                      if (import->condition)
                          expression(import->condition->test);
                  },
                  // Each iteration, case test and case body has a scope
                  // of its own.
                  [&](const ForStatement* loop) {
                      expression(loop->iterable);
                      if (loop->else_block)
                          block(loop->else_block);
                  },
                  [&](const SwitchStatement* switch_statement) {
                      expression(switch_statement->discriminant);
                  },
                  [&](const TryStatement* attempt) { block(attempt->body); },
                  // The rest run their expressions and blocks here.
                  [&](const Stmt* other) {
                      for_each_child(other, [&](auto* child) {
                          if constexpr (std::is_same_v<decltype(child), const Expr*>)
                              expression(child);
                          else
                              statement(child);
                      });
                  },
              });
    }

    void expression(const Expr* node) {
        switch (node->kind) {
        case ExprKind::LetExpression:
            optional(as<LetExpression>(node)->init);
            m_out.add(as<LetExpression>(node)->name);
            return;
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression: return; // their own scopes
        case ExprKind::TryExpression: block(as<TryExpression>(node)->body); return;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression: block(static_cast<const DoExpression*>(node)->body); return;
        case ExprKind::Binary:
        case ExprKind::Assignment:
            if (std::optional<OperandScopes> scopes = operand_scopes(node)) {
                for (const Expr* operand : scopes->here)
                    expression(operand);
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

class Resolver {
public:
    explicit Resolver(ScopeListener& listener) : m_listener(listener) {}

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
        for (uint32_t slot = 0; slot < names.names.size(); ++slot)
            m_scopes.set(names.names[slot], slot);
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

    // The innermost scope that binds the name, unless a scope inside it
    // may bind any name: that one answers, without a slot.
    void resolve(Identifier* identifier) {
        auto* binding = m_scopes.find(identifier->name);
        int64_t level = binding ? static_cast<int64_t>(binding->level) : -1;
        std::optional<uint32_t> slot = binding ? std::optional(binding->info) : std::nullopt;
        if (!m_opaque_levels.empty() && m_opaque_levels.back() > level) {
            level = m_opaque_levels.back();
            slot.reset();
        }
        if (level < 0) {
            m_listener.identifier(*identifier, std::nullopt);
            return;
        }
        m_listener.identifier(
            *identifier,
            Resolution{static_cast<uint32_t>(m_scopes.innermost_level() - level), slot});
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
        visit(node, Overloaded{
                        [&](BlockStatement* nested) { block(nested); },
                        // The value first, as it is evaluated.
                        [&](VariableUnpackDeclaration* declaration) {
                            expression(declaration->init);
                            for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                                key(entry.key);
                                optional(entry.default_value);
                            }
                        },
                        [&](FunctionDeclaration* declaration) {
                            function(declaration->params, declaration->body);
                        },
                        [&](ClassDeclaration* declaration) { members(declaration->body); },
                        [&](TraitDeclaration* declaration) { members(declaration->body); },
                        [&](ForStatement* loop) {
                            expression(loop->iterable);
                            ScopeNames iteration;
                            iteration.add(loop->variable);
                            in_list_scope(loop->body->statements, std::move(iteration),
                                          [&] { statements(loop->body->statements); });
                            if (loop->else_block)
                                block(loop->else_block);
                        },
                        [&](SwitchStatement* switch_statement) { switch_parts(switch_statement); },
                        [&](TryStatement* attempt) {
                            block(attempt->body);
                            catch_clauses(attempt->handlers);
                        },
                        // The rest run their expressions and blocks in this
                        // scope.
                        [&](Stmt* other) {
                            for_each_child(other, [&](auto* child) {
                                if constexpr (std::is_same_v<decltype(child), const Expr*>)
                                    expression(const_cast<Expr*>(child));
                                else
                                    statement(const_cast<Stmt*>(child));
                            });
                        },
                    });
    }

    // Each case value is tested in a scope of its own that holds the
    // subject; each body and the default run in one.
    void switch_parts(SwitchStatement* switch_statement) {
        expression(switch_statement->discriminant);
        for (SwitchCase& switch_case : switch_statement->cases) {
            for (Expr* value : switch_case.values) {
                ScopeNames test;
                test.add(names().switch_value);
                ScopeCollector(test).expression(value);
                in_scope(test, [&] { expression(value); });
            }
            in_list_scope(switch_case.consequent, {}, [&] { statements(switch_case.consequent); });
        }
        if (switch_statement->default_body) {
            List<Stmt*> body = *switch_statement->default_body;
            in_list_scope(body, {}, [&] { statements(body); });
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
        case ExprKind::Assignment:
            if (std::optional<OperandScopes> scopes = operand_scopes(node)) {
                for (Expr* operand : scopes->here)
                    expression(operand);
                in_own_scope(scopes->inner, scopes->name);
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

    ScopeListener& m_listener;
    ScopeStack<uint32_t> m_scopes;         // each name's slot
    std::vector<uint32_t> m_opaque_levels; // innermost last
};

} // namespace

void resolve_names(Program& program, ScopeListener& listener) {
    Resolver(listener).program(program);
}

} // namespace tevo::passes
