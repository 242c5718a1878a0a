#include "passes/constant_propagation.h"

#include "common/names.h"
#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "front/operator_facts.h"
#include "passes/constant_folding.h"
#include "passes/constant_scopes.h"
#include "passes/tree_build.h"

#include <absl/container/flat_hash_set.h>

namespace tevo::optimizer {

using namespace ast;

namespace {

using NameSet = absl::flat_hash_set<Symbol>;

bool is_literal(const Expr* expression) {
    switch (expression->kind) {
    case ExprKind::NumberLiteral: return as<NumberLiteral>(expression)->converts;
    case ExprKind::StringLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral: return true;
    default: return false;
    }
}

// The variable a write target finally writes into, if any.
Symbol base_identifier(const Expr* target) {
    for (;;) {
        switch (target->kind) {
        case ExprKind::Identifier: return as<Identifier>(target)->name;
        case ExprKind::MemberAccess: target = as<MemberAccess>(target)->object; break;
        case ExprKind::Index: target = as<Index>(target)->object; break;
        case ExprKind::Slice: target = as<Slice>(target)->object; break;
        case ExprKind::DictAccess: target = as<DictAccess>(target)->object; break;
        case ExprKind::Binary: target = as<Binary>(target)->left; break;
        default: return {};
        }
    }
}

bool is_update(const Unary* unary) {
    return unary->op == UnaryOp::PreIncrement || unary->op == UnaryOp::PreDecrement;
}

// What the whole program says about writes the walk cannot follow.
struct ProgramFacts {
    NameSet never_constant;
    bool may_eval = false;

    void statement(const Stmt* node, bool deferred) {
        if (is<ImportDeclaration>(node) && as<ImportDeclaration>(node)->source == "std/eval")
            may_eval = true;
        // Bodies and defaults of functions, classes and traits run later.
        bool inner = deferred || is<FunctionDeclaration>(node) || is<ClassDeclaration>(node) ||
                     is<TraitDeclaration>(node);
        for_each_child(node, [&](auto* child) { visit(child, inner); });
    }

    void expression(const Expr* node, bool deferred) {
        switch (node->kind) {
        case ExprKind::Identifier:
            if (as<Identifier>(node)->name == "eval")
                may_eval = true;
            return;
        case ExprKind::Unary: {
            auto* unary = as<Unary>(node);
            if (unary->op == UnaryOp::Reference || (deferred && is_update(unary)))
                note(base_identifier(unary->argument));
            break;
        }
        case ExprKind::PostfixUpdate:
            if (deferred)
                note(base_identifier(as<PostfixUpdate>(node)->argument));
            break;
        case ExprKind::Assignment: {
            auto* assignment = as<Assignment>(node);
            if (deferred)
                note(base_identifier(assignment->left));
            if (assignment->op == AssignOp::Replace) {
                expression(assignment->left, deferred);
                expression(assignment->right, true);
                return;
            }
            break;
        }
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression:
        // A spawned block runs at some later await, between any two
        // statements that follow it.
        case ExprKind::SpawnExpression:
            for_each_child(node, [&](auto* child) { visit(child, true); });
            return;
        default: break;
        }
        for_each_child(node, [&](auto* child) { visit(child, deferred); });
    }

private:
    void visit(const Expr* child, bool deferred) { expression(child, deferred); }
    void visit(const Stmt* child, bool deferred) { statement(child, deferred); }
    void note(Symbol name) {
        if (name)
            never_constant.insert(name);
    }
};

// The names a statement may assign or bind in the scopes around it, for
// loops that must forget them before their first run. Function bodies are
// skipped: what they assign is never a constant.
class AssignedNames {
public:
    std::vector<Symbol> names;

    void statement(const Stmt* node) {
        if (is<FunctionDeclaration>(node) || is<ClassDeclaration>(node) ||
            is<TraitDeclaration>(node))
            return;
        for_each_child(node, [&](auto* child) { visit(child); });
    }

    void expression(const Expr* node) {
        switch (node->kind) {
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression: return;
        case ExprKind::LetExpression: names.push_back(as<LetExpression>(node)->name); break;
        case ExprKind::Assignment: note(base_identifier(as<Assignment>(node)->left)); break;
        case ExprKind::PostfixUpdate:
            note(base_identifier(as<PostfixUpdate>(node)->argument));
            break;
        case ExprKind::Unary:
            if (is_update(as<Unary>(node)))
                note(base_identifier(as<Unary>(node)->argument));
            break;
        default: break;
        }
        for_each_child(node, [&](auto* child) { visit(child); });
    }

private:
    void visit(const Expr* child) { expression(child); }
    void visit(const Stmt* child) { statement(child); }
    void note(Symbol name) {
        if (name)
            names.push_back(name);
    }
};

class Propagator {
public:
    Propagator(Arena& arena, const NameSet& never_constant, size_t largest_text)
        : m_arena(arena), m_never(never_constant), m_largest_text(largest_text) {}

    void statements(List<Stmt*> list) {
        for (Stmt* statement : list) {
            this->statement(statement);
            record_declarations(statement);
        }
    }

private:
    // ------------------------------------------------------------------
    // Scopes and branches

    // Walks something that may not run, then undoes what it did to the
    // stack. What it wrote stays unknown (writes are never undone), and so
    // does every name it may have bound where the branch runs.
    template <typename F>
    void conditionally(F&& walk) {
        size_t logged = m_bound_log.size();
        size_t mark = m_scopes.checkpoint();
        ++m_branch_depth;
        walk();
        --m_branch_depth;
        m_scopes.rollback(mark);
        // Each name once, so that enclosing branches see a short list.
        NameSet seen;
        size_t kept = logged;
        for (size_t i = logged; i < m_bound_log.size(); ++i) {
            Symbol name = m_bound_log[i];
            if (!seen.insert(name).second)
                continue;
            m_scopes.kill(name);
            m_bound_log[kept++] = name;
        }
        m_bound_log.resize(m_branch_depth == 0 ? 0 : kept);
    }

    template <typename F>
    void in_scope(F&& walk) {
        m_scopes.push();
        walk();
        m_scopes.pop();
    }

    // A write to the binding the name reaches.
    void assigned(Symbol name) {
        if (name)
            m_scopes.kill(name);
    }

    void bind(Symbol name, const Expr* value) {
        bool known = value && is_literal(value) && !m_never.contains(name);
        m_scopes.set(name, known ? value : nullptr);
    }

    template <typename T>
    void forget_all_assigned_in(const T* node) {
        AssignedNames collector;
        if constexpr (std::is_base_of_v<Stmt, T>)
            collector.statement(node);
        else
            collector.expression(node);
        for (Symbol name : collector.names)
            m_scopes.kill(name);
    }

    void record_declarations(const Stmt* statement) {
        if (is<VariableDeclaration>(statement)) {
            bind(as<VariableDeclaration>(statement)->name,
                 as<VariableDeclaration>(statement)->init);
            return;
        }
        for_each_declared_name(statement, [&](Symbol name) { bind(name, nullptr); });
        if (is<ImportDeclaration>(statement) && as<ImportDeclaration>(statement)->import_all)
            m_scopes.make_opaque();
    }

    // ------------------------------------------------------------------
    // Statements

    void block(BlockStatement* block) {
        if (block->needs_lexical_scope)
            in_scope([&] { statements(block->statements); });
        else
            statements(block->statements);
    }

    void catch_clauses(List<CatchClause> handlers) {
        for (CatchClause& clause : handlers) {
            conditionally([&] {
                in_scope([&] {
                    bool named = clause.binding && clause.binding->name;
                    bind(named ? clause.binding->name : names().caught, nullptr);
                    block(clause.body);
                });
            });
        }
    }

    void class_members(List<ClassMember> members) {
        for (ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field:
                if (member.field->default_value) {
                    // A default runs at construction, where only what it
                    // declares itself is known.
                    ConstantScopes outer = std::exchange(m_scopes, ConstantScopes());
                    expression(member.field->default_value);
                    m_scopes = std::move(outer);
                }
                break;
            case ClassMember::Kind::Method: break;
            case ClassMember::Kind::Class: class_members(member.class_declaration->body); break;
            case ClassMember::Kind::Trait: class_members(member.trait_declaration->body); break;
            }
        }
    }

    // Each child once, in field order, in the scope and branch the node
    // stands in.
    template <typename Node>
    void children(Node* node) {
        for_each_child_slot(node, Overloaded{
                                      [&](Expr*& slot) { expression(slot); },
                                      [&](auto*& slot) { statement(slot); },
                                      // Functions never come here.
                                      [](List<Parameter>) {},
                                  });
    }

    // The kinds named here run a child conditionally, in a scope of its
    // own, or in another order than the tree's; the rest run each child
    // once, in order.
    void statement(Stmt* node) {
        visit(node, Overloaded{
                        [&](BlockStatement* list) { block(list); },
                        [&](VariableUnpackDeclaration* declaration) {
                            // The value first; a default only when its key is missing.
                            expression(declaration->init);
                            for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                                if (entry.key.kind == DictKey::Kind::Expression)
                                    expression(entry.key.expression);
                                if (entry.default_value)
                                    conditionally([&] { expression(entry.default_value); });
                            }
                        },
                        // The body runs later, where no constant known here holds.
                        [](FunctionDeclaration*) {},
                        [&](ClassDeclaration* declaration) { class_members(declaration->body); },
                        [&](TraitDeclaration* declaration) { class_members(declaration->body); },
                        [&](IfStatement* branch) {
                            expression(branch->test);
                            conditionally([&] { block(branch->consequent); });
                            if (branch->alternate)
                                conditionally([&] { statement(branch->alternate); });
                        },
                        [&](WhileStatement* loop) {
                            // A later pass through the loop sees what an earlier one wrote.
                            forget_all_assigned_in(loop);
                            conditionally([&] {
                                expression(loop->test);
                                block(loop->body);
                            });
                        },
                        [&](ForStatement* loop) {
                            expression(loop->iterable);
                            conditionally([&] {
                                in_scope([&] {
                                    forget_all_assigned_in(loop->body);
                                    bind(loop->variable, nullptr);
                                    statements(loop->body->statements);
                                });
                            });
                            if (loop->else_block)
                                conditionally([&] { block(loop->else_block); });
                        },
                        [&](SwitchStatement* switch_statement) { switch_parts(switch_statement); },
                        [&](TryStatement* attempt) {
                            conditionally([&] { block(attempt->body); });
                            catch_clauses(attempt->handlers);
                        },
                        [&](PostfixConditionalStatement* conditional) {
                            // The condition runs first; the statement only when it holds.
                            expression(conditional->test);
                            conditionally([&] { statement(conditional->statement); });
                        },
                        [&](KeywordStatement* keyword) {
                            // "assert" evaluates nothing at debug level 0, and "debug" only
                            // its level when the level is too high.
                            bool is_assert = keyword->keyword == OutputKeyword::Assert;
                            bool is_debug = keyword->keyword == OutputKeyword::Debug;
                            for (size_t i = 0; i < keyword->arguments.size(); ++i) {
                                if (is_assert || (is_debug && i > 0))
                                    conditionally([&] { expression(keyword->arguments[i]); });
                                else
                                    expression(keyword->arguments[i]);
                            }
                        },
                        [&](Stmt* other) { children(other); },
                    });
    }

    void switch_parts(SwitchStatement* switch_statement) {
        expression(switch_statement->discriminant);
        // Fall-through runs a case after the ones before it.
        for (SwitchCase& switch_case : switch_statement->cases) {
            for (Stmt* statement : switch_case.consequent)
                forget_all_assigned_in(statement);
        }
        if (switch_statement->default_body) {
            for (Stmt* statement : *switch_statement->default_body)
                forget_all_assigned_in(statement);
        }
        for (SwitchCase& switch_case : switch_statement->cases) {
            for (Expr*& value : switch_case.values) {
                // Each value is compared in a scope of its own, and only
                // until a case matches.
                conditionally([&] {
                    in_scope([&] {
                        bind(names().switch_value, nullptr);
                        expression(value);
                    });
                });
            }
            conditionally([&] { in_scope([&] { statements(switch_case.consequent); }); });
        }
        if (switch_statement->default_body) {
            List<Stmt*> body = *switch_statement->default_body;
            conditionally([&] { in_scope([&] { statements(body); }); });
        }
    }

    // ------------------------------------------------------------------
    // Expressions

    Expr* constant_for_use(const Expr* constant, const Identifier* use) {
        switch (constant->kind) {
        case ExprKind::NumberLiteral: {
            auto* literal = passes::make_node<NumberLiteral>(m_arena, *use);
            *literal = *as<NumberLiteral>(constant);
            literal->line = use->line;
            literal->source_file = use->source_file;
            literal->inferred_type = use->inferred_type;
            return literal;
        }
        case ExprKind::StringLiteral: {
            auto* literal = passes::make_node<StringLiteral>(m_arena, *use);
            literal->value = as<StringLiteral>(constant)->value;
            literal->inferred_type = use->inferred_type;
            return literal;
        }
        case ExprKind::BooleanLiteral:
            return passes::make_boolean(m_arena, as<BooleanLiteral>(constant)->value, *use,
                                        use->inferred_type);
        default: {
            auto* literal = passes::make_node<NullLiteral>(m_arena, *use);
            literal->inferred_type = use->inferred_type;
            return literal;
        }
        }
    }

    // A pipe's other operand sees the topic in a scope of its own.
    void topic_operand(Expr*& operand) {
        in_scope([&] {
            bind(names().topic, nullptr);
            expression(operand);
        });
    }

    // `reference`: the expression is written or referenced, not read, so
    // a name there stays a name.
    void expression(Expr*& slot, bool reference = false) {
        Expr* node = slot;
        switch (node->kind) {
        case ExprKind::Identifier: {
            auto* identifier = as<Identifier>(node);
            // A read of "__system__" never sees a binding of that name.
            if (reference || identifier->name == names().system)
                return;
            if (const Expr* constant = m_scopes.lookup(identifier->name))
                slot = constant_for_use(constant, identifier);
            return;
        }
        case ExprKind::Unary: {
            auto* unary = as<Unary>(node);
            if (is_update(unary)) {
                expression(unary->argument, true);
                assigned(base_identifier(unary->argument));
            } else if (unary->op != UnaryOp::Reference) {
                expression(unary->argument);
            }
            // A Ref's target is evaluated whenever the Ref is used, so no
            // name inside it may be replaced by today's value.
            break;
        }
        case ExprKind::Binary: {
            auto* binary = as<Binary>(node);
            if (binary->op == BinaryOp::PipeForward) {
                expression(binary->left);
                topic_operand(binary->right);
            } else if (binary->op == BinaryOp::PipeBackward) {
                expression(binary->right);
                topic_operand(binary->left);
            } else if (is_path_operator(binary->op)) {
                // The path is evaluated before the data, which an
                // assignment writes through.
                expression(binary->right);
                expression(binary->left, reference);
            } else if (binary->op == BinaryOp::Can) {
                expression(binary->left);
                // A bare name or text on the right names a method.
                if (!is<Identifier>(binary->right) && !is<StringLiteral>(binary->right))
                    expression(binary->right);
            } else {
                expression(binary->left);
                if (facts(binary->op).short_circuits)
                    conditionally([&] { expression(binary->right); });
                else
                    expression(binary->right);
            }
            break;
        }
        case ExprKind::Ternary: {
            auto* ternary = as<Ternary>(node);
            expression(ternary->test);
            conditionally([&] { expression(ternary->consequent); });
            conditionally([&] { expression(ternary->alternate); });
            break;
        }
        case ExprKind::DefinedOr:
            expression(as<DefinedOr>(node)->left);
            conditionally([&] { expression(as<DefinedOr>(node)->right); });
            break;
        case ExprKind::Assignment: {
            auto* assignment = as<Assignment>(node);
            expression(assignment->left, true);
            if (assignment->op == AssignOp::Replace) {
                // Only the pattern; the replacement runs once per match.
                if (is<Binary>(assignment->right) &&
                    as<Binary>(assignment->right)->op == BinaryOp::Replacement)
                    expression(as<Binary>(assignment->right)->left);
            } else if (assignment->op == AssignOp::AssignIfNull) {
                conditionally([&] { expression(assignment->right); });
            } else {
                expression(assignment->right);
            }
            assigned(base_identifier(assignment->left));
            break;
        }
        case ExprKind::MemberAccess: expression(as<MemberAccess>(node)->object, reference); break;
        case ExprKind::Index:
            expression(as<Index>(node)->object, reference);
            expression(as<Index>(node)->index);
            break;
        case ExprKind::Slice: {
            auto* slice = as<Slice>(node);
            expression(slice->object, reference);
            if (slice->start)
                expression(slice->start);
            if (slice->end)
                expression(slice->end);
            break;
        }
        case ExprKind::DictAccess:
            expression(as<DictAccess>(node)->object, reference);
            if (Expr*& key = as<DictAccess>(node)->key.expression)
                expression(key);
            break;
        case ExprKind::PostfixUpdate:
            expression(as<PostfixUpdate>(node)->argument, true);
            assigned(base_identifier(as<PostfixUpdate>(node)->argument));
            break;
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression: return;
        case ExprKind::LetExpression: {
            auto* let = as<LetExpression>(node);
            if (let->init)
                expression(let->init);
            bind(let->name, let->init);
            if (m_branch_depth > 0)
                m_bound_log.push_back(let->name);
            break;
        }
        case ExprKind::TryExpression:
            conditionally([&] { block(as<TryExpression>(node)->body); });
            catch_clauses(as<TryExpression>(node)->handlers);
            break;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
            conditionally([&] { block(static_cast<DoExpression*>(node)->body); });
            break;
        case ExprKind::SpawnExpression: {
            // The block runs later, where only what it declares itself is
            // known: the names around it may have changed by then.
            ConstantScopes outer = std::exchange(m_scopes, ConstantScopes());
            block(as<SpawnExpression>(node)->body);
            m_scopes = std::move(outer);
            break;
        }
        // Literals, collections and calls run each child once, in order.
        default: children(node); break;
        }
        if (!reference) {
            if (Expr* folded = fold_expression(m_arena, slot, m_largest_text))
                slot = folded;
        }
    }

    Arena& m_arena;
    const NameSet& m_never;
    size_t m_largest_text;
    ConstantScopes m_scopes;
    std::vector<Symbol> m_bound_log; // names let-expressions bound inside the open branches
    int m_branch_depth = 0;
};

} // namespace

void propagate_constants(Arena& arena, Program& program, size_t largest_text) {
    ProgramFacts facts;
    for (const Stmt* statement : program.statements)
        facts.statement(statement, false);
    if (facts.may_eval)
        return;
    Propagator(arena, facts.never_constant, largest_text).statements(program.statements);
}

} // namespace tevo::optimizer
