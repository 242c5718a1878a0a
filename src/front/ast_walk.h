/*
 * Lists once, for expressions and for statements, which children a node holds, and hands them one
 * level deep to a callback. A call goes through `visit` to the overload for the node's kind; child
 * pointers end in `slot`, which tests for null and calls back, while parameter lists go straight
 * to the callback. The rewriting walk exposes the tree's own pointers, and the reading walk wraps
 * the visitor in `ReadOnly` first, so both meet the same children in the same order. Going deeper
 * is the callback's work, by calling the walk again on the child.
 */
#pragma once

// The direct children of a node, in field order, from one list of which
// children each kind has:
//
// - `for_each_child_slot(node, f)` hands `f` each child slot, so that a
//   pass can rewrite the child in place: an expression as `Expr*&`, a
//   statement as a reference to the field's own pointer (`Stmt*&`, or
//   `BlockStatement*&`, `ClassDeclaration*&`, `TraitDeclaration*&` where
//   only that kind fits), and a parameter list whole (`List<Parameter>`),
//   since passes differ on whether defaults are theirs to touch.
// - `for_each_child(node, visit)` calls `visit` with each child expression
//   (const Expr*) and each child statement (const Stmt*, blocks included),
//   parameter defaults among them.
//
// Null children are skipped by both.

#include "front/ast.h"
#include "front/ast_visit.h"

namespace tevo::ast {

namespace walk_detail {

// `T` is deduced from the field, so `f` gets a reference to the field's own pointer type and a
// `BlockStatement*` field can only be refilled with a block. What `f` returns is dropped, so a
// callback cannot end the walk early.
template <typename T, typename F>
void slot(T*& node, F& f) {
    // Tested before the call and not again, so `f` may replace the node or set the slot to null; a
    // new node is not walked here.
    if (node)
        f(node);
}

template <typename F>
void key(DictKey& key, F& f) {
    slot(key.expression, f);
}

// The list is a span passed by value, which still refers to the node's own elements, so slots
// taken from this copy are the tree's own. The other list helpers rely on the same.
template <typename F>
void arguments(List<CallArgument> arguments, F& f) {
    for (CallArgument& argument : arguments) {
        key(argument.name, f);
        slot(argument.value, f);
    }
}

// Serves templates and regular expressions alike. Three parts of which one has an expression give
// one call.
template <typename F>
void parts(List<TemplatePart> parts, F& f) {
    for (TemplatePart& part : parts)
        slot(part.expression, f);
}

// A clause yields just its body; a pass that needs anything else of the clause must read it from
// the node itself.
template <typename F>
void handlers(List<CatchClause> handlers, F& f) {
    for (CatchClause& clause : handlers)
        slot(clause.body, f);
}

template <typename F>
void statements(List<Stmt*> statements, F& f) {
    for (Stmt*& statement : statements)
        slot(statement, f);
}

// `kind` tells which pointer of the member is read. `field` and `method` are followed without a
// null test, so they must be set for their kinds, while a null nested class or trait is passed
// over by `slot`.
template <typename F>
void members(List<ClassMember> members, F& f) {
    for (ClassMember& member : members) {
        switch (member.kind) {
        case ClassMember::Kind::Field: slot(member.field->default_value, f); break;
        case ClassMember::Kind::Method:
            // The method itself is not handed out: its parameters and body appear as children of
            // the class or trait.
            f(member.method->params);
            slot(member.method->body, f);
            break;
        case ClassMember::Kind::Class: slot(member.class_declaration, f); break;
        case ClassMember::Kind::Trait: slot(member.trait_declaration, f); break;
        }
    }
}

// The overload nearest to the node's type wins, so the `Expr*` one at the end takes just the kinds
// that no other overload fits. A new expression kind with children would land there without a
// compile error and its children would be skipped, so it needs an overload here.
template <typename F>
void expression_slots(Expr* node, F& f) {
    visit(node, Overloaded{
                    [&](RegexLiteral* regex) { parts(regex->parts, f); },
                    [&]<ExprKind K>(ElementsLiteral<K>* literal) {
                        for (Expr*& element : literal->elements)
                            slot(element, f);
                    },
                    [&]<ExprKind K>(EntriesLiteral<K>* literal) {
                        for (DictEntry& entry : literal->entries) {
                            key(entry.key, f);
                            slot(entry.value, f);
                        }
                    },
                    [&](TemplateLiteral* literal) { parts(literal->parts, f); },
                    [&](Unary* unary) { slot(unary->argument, f); },
                    [&](Binary* binary) {
                        slot(binary->left, f);
                        slot(binary->right, f);
                    },
                    [&](Ternary* ternary) {
                        slot(ternary->test, f);
                        slot(ternary->consequent, f);
                        slot(ternary->alternate, f);
                    },
                    [&](DefinedOr* defined_or) {
                        slot(defined_or->left, f);
                        slot(defined_or->right, f);
                    },
                    [&](Assignment* assignment) {
                        slot(assignment->left, f);
                        slot(assignment->right, f);
                    },
                    [&](Call* call) {
                        slot(call->callee, f);
                        arguments(call->arguments, f);
                    },
                    [&](MemberAccess* access) { slot(access->object, f); },
                    [&](DynamicMemberCall* call) {
                        slot(call->object, f);
                        slot(call->member, f);
                        arguments(call->arguments, f);
                    },
                    [&](Index* index) {
                        slot(index->object, f);
                        slot(index->index, f);
                    },
                    [&](Slice* slice) {
                        slot(slice->object, f);
                        slot(slice->start, f);
                        slot(slice->end, f);
                    },
                    [&](DictAccess* access) {
                        slot(access->object, f);
                        key(access->key, f);
                    },
                    [&](PostfixUpdate* update) { slot(update->argument, f); },
                    [&](Lambda* lambda) {
                        // Passed on even when the list is empty, so `f` must have an overload for
                        // `List<Parameter>`.
                        f(lambda->params);
                        slot(lambda->body, f);
                    },
                    [&](FunctionExpression* function) {
                        f(function->params);
                        slot(function->body, f);
                    },
                    [&](LetExpression* let) { slot(let->init, f); },
                    [&](TryExpression* attempt) {
                        slot(attempt->body, f);
                        handlers(attempt->handlers, f);
                    },
                    [&]<ExprKind K>(BlockExpression<K>* block) { slot(block->body, f); },
                    [&](SuperCall* call) { arguments(call->arguments, f); },
                    // Names and literals have no children.
                    [](Expr*) {},
                });
}

// There is no catch-all here, unlike for expressions: a statement kind that `visit` dispatches but
// no overload accepts stops the build. A kind without children therefore still needs an empty
// overload, as `LoopControlStatement` has.
template <typename F>
void statement_slots(Stmt* node, F& f) {
    visit(node,
          Overloaded{
              [&](BlockStatement* block) { statements(block->statements, f); },
              [&](VariableDeclaration* declaration) { slot(declaration->init, f); },
              [&](VariableUnpackDeclaration* declaration) {
                  for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                      key(entry.key, f);
                      slot(entry.default_value, f);
                  }
                  slot(declaration->init, f);
              },
              [&](FunctionDeclaration* declaration) {
                  f(declaration->params);
                  slot(declaration->body, f);
              },
              [&](ClassDeclaration* declaration) { members(declaration->body, f); },
              [&](TraitDeclaration* declaration) { members(declaration->body, f); },
              [&](ImportDeclaration* import) {
                  if (import->condition)
                      slot(import->condition->test, f);
              },
              [&](IfStatement* branch) {
                  slot(branch->test, f);
                  slot(branch->consequent, f);
                  slot(branch->alternate, f);
              },
              [&](WhileStatement* loop) {
                  slot(loop->test, f);
                  slot(loop->body, f);
              },
              [&](ForStatement* loop) {
                  slot(loop->iterable, f);
                  slot(loop->body, f);
                  slot(loop->else_block, f);
              },
              [&](SwitchStatement* switch_statement) {
                  slot(switch_statement->discriminant, f);
                  // The values of a case come before its statements, and the default body comes
                  // last. Two cases with one value and one statement each give discriminant,
                  // value, statement, value, statement.
                  for (SwitchCase& switch_case : switch_statement->cases) {
                      for (Expr*& value : switch_case.values)
                          slot(value, f);
                      statements(switch_case.consequent, f);
                  }
                  if (switch_statement->default_body)
                      statements(*switch_statement->default_body, f);
              },
              [&](TryStatement* attempt) {
                  slot(attempt->body, f);
                  handlers(attempt->handlers, f);
              },
              [&](ReturnStatement* statement) { slot(statement->argument, f); },
              [&](LoopControlStatement*) {},
              [&]<StmtKind K>(ArgumentStatement<K>* statement) { slot(statement->argument, f); },
              [&](PostfixConditionalStatement* conditional) {
                  // Field order and not run order: the test decides whether the statement runs,
                  // yet the statement is handed out first. A pass that depends on evaluation order
                  // must treat this kind apart.
                  slot(conditional->statement, f);
                  slot(conditional->test, f);
              },
              [&](KeywordStatement* keyword) {
                  for (Expr*& argument : keyword->arguments)
                      slot(argument, f);
              },
              [&](ExpressionStatement* statement) { slot(statement->expression, f); },
          });
}

// The read-only view of the slots: each child as a const pointer, and the
// defaults of a parameter list as expressions.
template <typename F>
struct ReadOnly {
    F& visit;

    // For an `Expr*` slot this overload and the template below fit equally well, and the
    // non-template one wins; the template is left with the statement pointers.
    void operator()(Expr* const& child) { visit(static_cast<const Expr*>(child)); }
    template <typename T>
    void operator()(T* const& child) {
        // Blocks, classes and traits arrive as their own types and are widened here, so the
        // visitor has just `const Expr*` and `const Stmt*` to accept.
        visit(static_cast<const Stmt*>(child));
    }
    void operator()(List<Parameter> params) {
        for (const Parameter& param : params) {
            if (param.default_value)
                visit(static_cast<const Expr*>(param.default_value));
        }
    }
};

} // namespace walk_detail

// `node` itself must not be null, as `visit` reads its kind at once. `f` must accept all the slot
// forms of this walk, since the branches for the other kinds are compiled too, whichever kind
// `node` has.
template <typename F>
void for_each_child_slot(Expr* node, F&& f) {
    walk_detail::expression_slots(node, f);
}

template <typename F>
void for_each_child_slot(Stmt* node, F&& f) {
    walk_detail::statement_slots(node, f);
}

// The slots walked through a view that only reads, so that both walks
// share one list of children; nothing is written through the cast.
template <typename F>
void for_each_child(const Expr* node, F&& visit) {
    walk_detail::ReadOnly<F> read_only{visit};
    walk_detail::expression_slots(const_cast<Expr*>(node), read_only);
}

template <typename F>
void for_each_child(const Stmt* node, F&& visit) {
    walk_detail::ReadOnly<F> read_only{visit};
    walk_detail::statement_slots(const_cast<Stmt*>(node), read_only);
}

} // namespace tevo::ast
