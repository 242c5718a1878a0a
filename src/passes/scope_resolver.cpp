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

namespace {

// The names a method scope binds as it opens: the receiver and the three
// method facts.
ScopeNames method_scope_names() {
    ScopeNames names;
    for (Symbol name : {tevo::names().self, tevo::names().this_, tevo::names().current_class,
                        tevo::names().method_name, tevo::names().is_static_method})
        names.add(name);
    return names;
}

// A topic pipe or a "~=" replacement: the operands it evaluates where it
// stands, in order, and the one it evaluates in a scope of its own that
// holds one name ("^^", "m").
struct OperandScopes {
    std::vector<Expr*> here;
    Expr* inner = nullptr;
    Symbol name;
    ScopeKind kind;
};

std::optional<OperandScopes> operand_scopes(const Expr* node) {
    if (is<Binary>(node) && is_pipe(as<Binary>(node)->op)) {
        auto* pipe = as<Binary>(node);
        bool forward = pipe->op == BinaryOp::PipeForward;
        return OperandScopes{{forward ? pipe->left : pipe->right},
                             forward ? pipe->right : pipe->left,
                             names().topic,
                             ScopeKind::Topic};
    }
    if (!is<Assignment>(node) || as<Assignment>(node)->op != AssignOp::Replace)
        return std::nullopt;
    Expr* right = as<Assignment>(node)->right;
    if (!is<Binary>(right) || as<Binary>(right)->op != BinaryOp::Replacement)
        return std::nullopt;
    auto* arrow = as<Binary>(right);
    return OperandScopes{
        {as<Assignment>(node)->left, arrow->left}, arrow->right, names().match, ScopeKind::Match};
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
                      if (import->condition)
                          expression(import->condition->test);
                      for_each_declared_name(import, [&](Symbol name) { m_out.add(name); });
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

// A name's binding in one scope: its slot, and whether code has bound it
// by the point the walk has reached.
struct Binding {
    uint32_t slot;
    bool bound;
};

class Resolver {
public:
    explicit Resolver(ScopeListener& listener) : m_listener(listener) {}

    void program(Program& program) {
        ScopeNames names;
        for (const GlobalName& global : kGlobalNames)
            if (is_bound_globally(global.kind))
                names.add(Symbol::intern(global.name));
        size_t builtins = names.names.size();
        ScopeCollector(names).statements(program.statements);
        // The stack starts with the global scope open.
        outermost(ScopeKind::Global, &program, names, builtins,
                  [&] { statements(program.statements); });
    }

    void function(List<Parameter> params, BlockStatement* body) {
        outermost(ScopeKind::Outer, nullptr, {}, 0, [&] {
            code(CodeKind::FunctionExpression, body, [&] { function_parts(params, body); });
        });
    }

    void function(List<Parameter> params, Expr* body) {
        outermost(ScopeKind::Outer, nullptr, {}, 0,
                  [&] { code(CodeKind::Lambda, body, [&] { lambda_parts(params, body); }); });
    }

    void class_declaration(ClassDeclaration* declaration) {
        outermost(ScopeKind::Outer, nullptr, {}, 0, [&] {
            code(CodeKind::ClassDeclaration, declaration, [&] { members(declaration->body); });
        });
    }

    void trait_declaration(TraitDeclaration* declaration) {
        outermost(ScopeKind::Outer, nullptr, {}, 0, [&] {
            code(CodeKind::TraitDeclaration, declaration, [&] { members(declaration->body); });
        });
    }

    void statement_alone(Stmt* statement) {
        ScopeNames names;
        ScopeCollector(names).statement(statement);
        names.opaque = true;
        outermost(ScopeKind::Outer, nullptr, names, 0, [&] { this->statement(statement); });
    }

private:
    // ------------------------------------------------------------------
    // Scopes

    void fill_innermost(const ScopeNames& names, size_t bound_at_open) {
        for (uint32_t slot = 0; slot < names.names.size(); ++slot)
            m_scopes.set(names.names[slot], Binding{slot, slot < bound_at_open});
        if (names.opaque)
            m_opaque_levels.push_back(m_scopes.innermost_level());
    }

    // The scope the stack starts with.
    template <typename F>
    void outermost(ScopeKind kind, const void* node, const ScopeNames& names, size_t bound_at_open,
                   F&& body) {
        fill_innermost(names, bound_at_open);
        m_listener.scope_opened(kind, node, names);
        body();
        m_listener.scope_closed();
    }

    // A scope whose first `bound_at_open` names are bound as it opens (the
    // parameters, a loop's variable); code running in it binds the rest.
    template <typename F>
    void in_scope(ScopeKind kind, const void* node, const ScopeNames& names, size_t bound_at_open,
                  F&& body) {
        m_scopes.push();
        fill_innermost(names, bound_at_open);
        m_listener.scope_opened(kind, node, names);
        body();
        m_listener.scope_closed();
        if (!m_opaque_levels.empty() && m_opaque_levels.back() == m_scopes.innermost_level())
            m_opaque_levels.pop_back();
        m_scopes.pop();
    }

    // The scope a statement list runs in, holding what it declares.
    template <typename F>
    void in_list_scope(ScopeKind kind, const void* node, List<Stmt*> list, ScopeNames names,
                       F&& body) {
        size_t bound_at_open = names.names.size();
        ScopeCollector(names).statements(list);
        in_scope(kind, node, names, bound_at_open, body);
    }

    // Code runs in the scope it binds the name in.
    void bind(Symbol name) {
        if (Binding* here = m_scopes.find_here(name))
            here->bound = true;
    }

    // The innermost scope that binds the name, unless a scope inside it
    // may bind any name: that one answers, without a slot. Every read
    // counts for the captures of the code around it.
    std::optional<Resolution> resolve(Symbol name) {
        auto* binding = m_scopes.find(name);
        int64_t level = binding ? static_cast<int64_t>(binding->level) : -1;
        std::optional<uint32_t> slot = binding ? std::optional(binding->info.slot) : std::nullopt;
        if (!m_opaque_levels.empty() && m_opaque_levels.back() > level) {
            level = m_opaque_levels.back();
            slot.reset();
        }
        auto* bound =
            m_scopes.find_if(name, [](const Binding& candidate) { return candidate.bound; });
        captured(name, bound ? static_cast<int64_t>(bound->level) : -1);
        if (level < 0)
            return std::nullopt;
        uint32_t innermost = m_scopes.innermost_level();
        return Resolution{static_cast<uint32_t>(innermost - level), slot,
                          bound ? std::optional(innermost - bound->level) : std::nullopt};
    }

    void resolve(Identifier* identifier) {
        m_listener.identifier(*identifier, resolve(identifier->name));
    }

    // ------------------------------------------------------------------
    // Code and its captures

    // Code the walk is in, innermost last, with the level of the scope it
    // is made in.
    struct OpenCode {
        uint32_t made_at;
        std::vector<Capture> captures;
        absl::flat_hash_map<Symbol, size_t> index;
        // Its reads are its captures alone (see `reads_apart`).
        bool apart = false;
    };

    // A method's and a field default's reads go first through a scope that
    // may bind any name (the receiver's fields); a declared function's,
    // class's or trait's run once it is called, by when its scope may have
    // bound what it declares later. Whether one reaches past the code
    // around is for whoever knows which, so that code does not take it for
    // its own.
    static bool reads_apart(CodeKind kind) {
        switch (kind) {
        case CodeKind::Method:
        case CodeKind::FieldDefault:
        case CodeKind::FunctionDeclaration:
        case CodeKind::ClassDeclaration:
        case CodeKind::TraitDeclaration: return true;
        default: return false;
        }
    }

    template <typename F>
    void nested_code(CodeKind kind, const void* node, F&& walk) {
        if (m_listener.enter_code(kind, node))
            code(kind, node, walk);
    }

    template <typename F>
    void code(CodeKind kind, const void* node, F&& walk) {
        m_code.push_back({m_scopes.innermost_level(), {}, {}, reads_apart(kind)});
        walk();
        OpenCode left = std::move(m_code.back());
        m_code.pop_back();
        m_listener.code_left(kind, node, left.captures);
    }

    // A read whose binding so far is at `bound_level` (-1: none) is a
    // capture of each code around it made at that level or inside it.
    void captured(Symbol name, int64_t bound_level) {
        bool by_sibling_default = std::any_of(
            m_default_lists.begin(), m_default_lists.end(), [&](List<Parameter> params) {
                return std::any_of(params.begin(), params.end(), [&](const Parameter& parameter) {
                    return parameter.name == name;
                });
            });
        for (auto code = m_code.rbegin(); code != m_code.rend() && bound_level <= code->made_at;
             ++code) {
            auto [at, added] = code->index.try_emplace(name, code->captures.size());
            if (added)
                code->captures.push_back(
                    {name,
                     bound_level < 0
                         ? std::nullopt
                         : std::optional(code->made_at - static_cast<uint32_t>(bound_level)),
                     by_sibling_default});
            else
                code->captures[at->second].only_by_sibling_defaults &= by_sibling_default;
            if (code->apart)
                break;
        }
    }

    // ------------------------------------------------------------------
    // Statements

    void statements(List<Stmt*> list) {
        for (Stmt* statement : list)
            this->statement(statement);
    }

    void block(BlockStatement* block) {
        if (block->needs_lexical_scope)
            in_list_scope(ScopeKind::Block, block, block->statements, {},
                          [&] { statements(block->statements); });
        else
            statements(block->statements);
    }

    // Parameter defaults run in a scope of their own under the defining
    // scope, where no parameter is bound.
    void parameter_defaults(List<Parameter> params) {
        m_default_lists.push_back(params);
        for (Parameter& parameter : params) {
            if (!parameter.default_value)
                continue;
            ScopeNames names;
            ScopeCollector(names).expression(parameter.default_value);
            in_scope(ScopeKind::ParameterDefault, parameter.default_value, names, 0,
                     [&] { expression(parameter.default_value); });
        }
        m_default_lists.pop_back();
    }

    static ScopeNames call_scope_names(List<Parameter> params) {
        ScopeNames names;
        for (const Parameter& parameter : params)
            names.add(parameter.name);
        names.add(tevo::names().argc);
        return names;
    }

    // The body's statements run in the call scope itself.
    void function_parts(List<Parameter> params, BlockStatement* body) {
        parameter_defaults(params);
        in_list_scope(ScopeKind::Call, body, body->statements, call_scope_names(params),
                      [&] { statements(body->statements); });
    }

    void lambda_parts(List<Parameter> params, Expr* body) {
        parameter_defaults(params);
        ScopeNames names = call_scope_names(params);
        size_t bound_at_open = names.names.size();
        ScopeCollector(names).expression(body);
        in_scope(ScopeKind::Call, body, names, bound_at_open, [&] { expression(body); });
    }

    // A method's code runs in its method scope, which the receiver makes:
    // what the method reads there is among its captures.
    void method(MethodDeclaration* method) {
        if (!m_listener.enter_code(CodeKind::Method, method))
            return;
        ScopeNames method_scope = method_scope_names();
        size_t bound_at_open = method_scope.names.size();
        method_scope.opaque = true; // the receiver's fields
        in_scope(ScopeKind::Method, method, method_scope, bound_at_open, [&] {
            code(CodeKind::Method, method, [&] { function_parts(method->params, method->body); });
        });
    }

    // A class's base and traits are read by name where it is declared.
    void heritage(const ClassDeclaration* declaration) {
        if (declaration->base)
            resolve(declaration->base);
        for (Symbol trait : declaration->traits)
            resolve(trait);
    }

    // Field defaults run where no tree says, in a scope that may hold any
    // name.
    void field_default(FieldDeclaration* field) {
        if (!field->default_value)
            return;
        nested_code(CodeKind::FieldDefault, field, [&] {
            ScopeNames names;
            names.opaque = true;
            ScopeCollector(names).expression(field->default_value);
            in_scope(ScopeKind::FieldDefault, field, names, 0,
                     [&] { expression(field->default_value); });
        });
    }

    void members(List<ClassMember> members) {
        for (ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field: field_default(member.field); break;
            case ClassMember::Kind::Method: method(member.method); break;
            case ClassMember::Kind::Class:
                nested_code(CodeKind::MemberClass, member.class_declaration,
                            [&] { this->members(member.class_declaration->body); });
                break;
            case ClassMember::Kind::Trait:
                nested_code(CodeKind::MemberTrait, member.trait_declaration,
                            [&] { this->members(member.trait_declaration->body); });
                break;
            }
        }
    }

    void catch_clauses(List<CatchClause> handlers) {
        for (CatchClause& clause : handlers) {
            ScopeNames names;
            names.add(clause.binding && clause.binding->name ? clause.binding->name
                                                             : tevo::names().caught);
            in_scope(ScopeKind::Catch, &clause, names, 1, [&] { block(clause.body); });
        }
    }

    void statement(Stmt* node) {
        m_listener.statement(*node);
        visit(node, Overloaded{
                        [&](BlockStatement* nested) { block(nested); },
                        // A declaration binds its names once their values are
                        // made.
                        [&](VariableDeclaration* declaration) {
                            optional(declaration->init);
                            bind(declaration->name);
                        },
                        [&](VariableUnpackDeclaration* declaration) {
                            expression(declaration->init);
                            for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                                key(entry.key);
                                optional(entry.default_value);
                                bind(entry.name);
                            }
                        },
                        [&](FunctionDeclaration* declaration) {
                            bind(declaration->name);
                            nested_code(CodeKind::FunctionDeclaration, declaration, [&] {
                                function_parts(declaration->params, declaration->body);
                            });
                        },
                        [&](ClassDeclaration* declaration) {
                            heritage(declaration);
                            bind(declaration->name);
                            nested_code(CodeKind::ClassDeclaration, declaration,
                                        [&] { members(declaration->body); });
                        },
                        [&](TraitDeclaration* declaration) {
                            bind(declaration->name);
                            nested_code(CodeKind::TraitDeclaration, declaration,
                                        [&] { members(declaration->body); });
                        },
                        [&](ImportDeclaration* import) {
                            if (import->condition)
                                expression(import->condition->test);
                            for_each_declared_name(import, [&](Symbol name) { bind(name); });
                        },
                        [&](ForStatement* loop) {
                            expression(loop->iterable);
                            ScopeNames iteration;
                            iteration.add(loop->variable);
                            in_list_scope(ScopeKind::Iteration, loop, loop->body->statements,
                                          std::move(iteration),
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
                in_scope(ScopeKind::CaseTest, value, test, 1, [&] { expression(value); });
            }
            in_list_scope(ScopeKind::CaseBody, &switch_case, switch_case.consequent, {},
                          [&] { statements(switch_case.consequent); });
        }
        if (switch_statement->default_body) {
            List<Stmt*> body = *switch_statement->default_body;
            in_list_scope(ScopeKind::Default, switch_statement, body, {},
                          [&] { statements(body); });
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
    void in_own_scope(Expr* operand, Symbol name, ScopeKind kind) {
        ScopeNames names;
        names.add(name);
        ScopeCollector(names).expression(operand);
        in_scope(kind, operand, names, 1, [&] { expression(operand); });
    }

    void expression(Expr* node) {
        switch (node->kind) {
        case ExprKind::Identifier: resolve(as<Identifier>(node)); return;
        case ExprKind::LetExpression:
            optional(as<LetExpression>(node)->init);
            bind(as<LetExpression>(node)->name);
            return;
        case ExprKind::Lambda: {
            auto* lambda = as<Lambda>(node);
            nested_code(CodeKind::Lambda, lambda,
                        [&] { lambda_parts(lambda->params, lambda->body); });
            return;
        }
        case ExprKind::FunctionExpression: {
            auto* function = as<FunctionExpression>(node);
            nested_code(CodeKind::FunctionExpression, function,
                        [&] { function_parts(function->params, function->body); });
            return;
        }
        case ExprKind::TryExpression:
            block(as<TryExpression>(node)->body);
            catch_clauses(as<TryExpression>(node)->handlers);
            return;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression: block(static_cast<DoExpression*>(node)->body); return;
        case ExprKind::Unary:
            // `new C(...) with T`: the traits are read by name.
            for (Symbol trait : as<Unary>(node)->traits)
                resolve(trait);
            break;
        case ExprKind::Binary:
            // `x can name` spells a method's name rather than reading it.
            if (as<Binary>(node)->op == BinaryOp::Can &&
                (is<Identifier>(as<Binary>(node)->right) ||
                 is<StringLiteral>(as<Binary>(node)->right))) {
                expression(as<Binary>(node)->left);
                return;
            }
            [[fallthrough]];
        case ExprKind::Assignment:
            if (std::optional<OperandScopes> scopes = operand_scopes(node)) {
                for (Expr* operand : scopes->here)
                    expression(operand);
                in_own_scope(scopes->inner, scopes->name, scopes->kind);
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
    ScopeStack<Binding> m_scopes;
    std::vector<uint32_t> m_opaque_levels; // innermost last
    std::vector<OpenCode> m_code;
    // The parameter lists whose defaults the walk is in.
    std::vector<List<Parameter>> m_default_lists;
};

} // namespace

void resolve_names(Program& program, ScopeListener& listener) {
    Resolver(listener).program(program);
}

// The walk writes nothing to the tree; what a listener writes is its own.
void resolve_function(List<Parameter> params, const BlockStatement* body, ScopeListener& listener) {
    Resolver(listener).function(params, const_cast<BlockStatement*>(body));
}

void resolve_function(List<Parameter> params, const Expr* body, ScopeListener& listener) {
    Resolver(listener).function(params, const_cast<Expr*>(body));
}

void resolve_class(const ClassDeclaration* declaration, ScopeListener& listener) {
    Resolver(listener).class_declaration(const_cast<ClassDeclaration*>(declaration));
}

void resolve_trait(const TraitDeclaration* declaration, ScopeListener& listener) {
    Resolver(listener).trait_declaration(const_cast<TraitDeclaration*>(declaration));
}

void resolve_statement(const Stmt* statement, ScopeListener& listener) {
    Resolver(listener).statement_alone(const_cast<Stmt*>(statement));
}

} // namespace tevo::passes
