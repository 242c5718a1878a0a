/*
 * Annotates the syntax tree with the types that can be told from its text, and marks where a
 * declared type has to be compared with a stored value. A first pass collects declared return
 * types by name, so the second can type a call that stands before the declaration. The second pass
 * walks statements in program order, types child expressions before the expression that holds
 * them, and tracks the type of each name in a scope stack. Results are written into the nodes
 * themselves. An empty Symbol means that the type is not known.
 */
#include "passes/infer.h"

#include "common/names.h"
#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "front/operator_facts.h"
#include "passes/scope_stack.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace tevo::infer {

using namespace ast;

namespace {

// Type names are interned once here, so the rest of the walk compares and returns Symbols instead
// of strings.
struct Types {
    Symbol number = Symbol::intern("Number");
    Symbol string = Symbol::intern("String");
    Symbol binary_string = Symbol::intern("BinaryString");
    Symbol regexp = Symbol::intern("Regexp");
    Symbol boolean = Symbol::intern("Boolean");
    Symbol null = Symbol::intern("Null");
    Symbol array = Symbol::intern("Array");
    Symbol set = Symbol::intern("Set");
    Symbol bag = Symbol::intern("Bag");
    Symbol dict = Symbol::intern("Dict");
    Symbol pair_list = Symbol::intern("PairList");
    Symbol function = Symbol::intern("Function");
    Symbol task = Symbol::intern("Task");
    Symbol trait = Symbol::intern("Trait");
    Symbol imported = Symbol::intern("Imported");
    Symbol exception = names().exception;
    // A marker that is never stored: binding it binds nothing.
    Symbol unknown = Symbol::intern("Unknown");
};

const Types& types() {
    // Built on the first call and shared by all later ones, which makes the returned reference
    // valid for the rest of the program.
    static const Types instance;
    return instance;
}

// A comparison of a declared type with the type of the stored value:
// absent when either is unknown, else whether they differ.
std::optional<bool> check_needed(Symbol declared, Symbol actual) {
    if (!declared || !actual)
        return std::nullopt;
    // The names are compared exactly, with no notion of one type including another: a declared
    // Collection with an Array value differs and gives true, while Array with Array gives false.
    return declared != actual;
}

// Holds the state of one walk over a program. collect_signatures has to run before
// infer_statements, because call_type only reads the two signature tables and never fills them.
class Inferencer {
public:
    // Looks at the given statements and at nested plain blocks, not into function bodies or
    // branches. The table is keyed by name alone, so when two functions of one name declare return
    // types, the one met last is kept.
    void collect_signatures(List<Stmt*> statements) {
        for (const Stmt* statement : statements) {
            if (is<BlockStatement>(statement)) {
                collect_signatures(as<BlockStatement>(statement)->statements);
            } else if (is<FunctionDeclaration>(statement)) {
                auto* function = as<FunctionDeclaration>(statement);
                if (function->return_type)
                    m_function_signatures[function->name] = function->return_type;
            } else if (is<ClassDeclaration>(statement)) {
                collect_class_signatures(as<ClassDeclaration>(statement));
            }
        }
    }

    void infer_statements(List<Stmt*> statements) {
        for (Stmt* statement : statements)
            infer_statement(statement);
    }

private:
    // Records the methods that the class body itself declares with a return type. A nested class
    // gets its own entry under its own name, beside the outer class rather than inside it.
    void collect_class_signatures(const ClassDeclaration* declaration) {
        absl::flat_hash_map<Symbol, Symbol> methods;
        for (const ClassMember& member : declaration->body) {
            if (member.kind == ClassMember::Kind::Method && member.method->return_type)
                methods[member.method->name] = member.method->return_type;
            else if (member.kind == ClassMember::Kind::Class)
                collect_class_signatures(member.class_declaration);
        }
        // A class with no typed method gets no entry; call_type treats a missing class and a
        // missing method alike, as an unknown type.
        if (!methods.empty())
            m_class_signatures[declaration->name] = std::move(methods);
    }

    // Keeps the rule that a stored type is neither empty nor the Unknown marker. When nothing is
    // stored, a later lookup still finds whatever binding of the name was visible before.
    void bind(Symbol name, Symbol type) {
        if (!type || type == types().unknown)
            return;
        m_scopes.set(name, type);
    }

    Symbol lookup(Symbol name) {
        auto* binding = m_scopes.find(name);
        return binding ? binding->info : Symbol();
    }

    // The 0 is a placeholder that no caller reads; the bodies passed here produce no value.
    template <typename F>
    void in_new_scope(F&& body) {
        passes::with_scope(m_scopes, [&] {
            body();
            return 0;
        });
    }

    // Runs `body` with the return type of the function being walked.
    template <typename F>
    void in_function(Symbol return_type, F&& body) {
        // Functions nest, so the outer type must come back afterwards. If a function returning
        // String contains one returning Number, a return that follows the inner function is again
        // compared with String.
        Symbol saved = m_current_return_type;
        m_current_return_type = return_type;
        in_new_scope(body);
        m_current_return_type = saved;
    }

    // A declared type wins over the type of the value. The value must already be inferred, since
    // only its stored annotation is read here.
    static Symbol binding_type(Symbol declared, const Expr* value) {
        if (declared)
            return declared;
        return value ? value->inferred_type : Symbol();
    }

    // Runs inside the scope of the function or lambda. Each default is typed before its own
    // parameter is bound, so it can see the parameters to its left but not itself.
    void infer_parameters(List<Parameter> params) {
        for (Parameter& parameter : params) {
            if (parameter.default_value)
                infer_expression(parameter.default_value);
            bind(parameter.name, binding_type(parameter.declared_type, parameter.default_value));
        }
    }

    void infer_method(MethodDeclaration* method) {
        in_function(method->return_type, [&] {
            infer_parameters(method->params);
            infer_statements(method->body->statements);
        });
    }

    // Members are handled in the order they are written, and a field is bound in the class scope
    // once its default is typed. A method therefore sees the types of the fields above it.
    void infer_class_members(List<ClassMember> members) {
        for (ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field: {
                FieldDeclaration* field = member.field;
                if (field->default_value)
                    infer_expression(field->default_value);
                // Without a default there is no value to compare, which is reported as unknown
                // rather than as a passed comparison.
                field->runtime_typecheck_required =
                    field->default_value
                        ? check_needed(field->declared_type, field->default_value->inferred_type)
                        : std::nullopt;
                bind(field->name, binding_type(field->declared_type, field->default_value));
                break;
            }
            case ClassMember::Kind::Method: infer_method(member.method); break;
            case ClassMember::Kind::Class:
                in_new_scope([&] { infer_class_members(member.class_declaration->body); });
                break;
            case ClassMember::Kind::Trait: break;
            }
        }
    }

    // Each handler gets a scope of its own, so the name it binds does not reach the next handler.
    // A binding without a declared type is taken to be an Exception.
    void infer_catch_clauses(List<CatchClause> handlers) {
        for (CatchClause& clause : handlers) {
            in_new_scope([&] {
                if (clause.binding && clause.binding->name)
                    bind(clause.binding->name, clause.binding->declared_type
                                                   ? clause.binding->declared_type
                                                   : types().exception);
                infer_statements(clause.body->statements);
            });
        }
    }

    // Dispatches on the concrete node type. An overload for the exact node is a better match than
    // the one taking Stmt*, so that last one receives only the statements that have no overload of
    // their own.
    void infer_statement(Stmt* statement) {
        visit(statement,
              Overloaded{
                  [&](BlockStatement* block) {
                      in_new_scope([&] { infer_statements(block->statements); });
                  },
                  [&](VariableDeclaration* declaration) {
                      // The initializer is typed before the name is bound, so a mention of the
                      // same name inside it refers to the earlier binding.
                      if (declaration->init)
                          infer_expression(declaration->init);
                      declaration->runtime_typecheck_required =
                          declaration->init ? check_needed(declaration->declared_type,
                                                           declaration->init->inferred_type)
                                            : std::nullopt;
                      bind(declaration->name,
                           binding_type(declaration->declared_type, declaration->init));
                  },
                  [&](VariableUnpackDeclaration* declaration) {
                      infer_expression(declaration->init);
                      for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                          if (entry.key.kind == DictKey::Kind::Expression)
                              infer_expression(entry.key.expression);
                          if (entry.default_value)
                              infer_expression(entry.default_value);
                          if (entry.declared_type) {
                              // The types of the unpacked parts are not tracked, so a declared
                              // type cannot be confirmed here and the flag is set whatever the
                              // initializer is.
                              entry.runtime_typecheck_required = true;
                              bind(entry.name, entry.declared_type);
                          } else {
                              entry.runtime_typecheck_required = std::nullopt;
                          }
                      }
                  },
                  [&](FunctionDeclaration* function) {
                      // Bound before the body is walked, so that a function that mentions itself
                      // finds its name with the type Function.
                      bind(function->name, types().function);
                      in_function(function->return_type, [&] {
                          infer_parameters(function->params);
                          infer_statements(function->body->statements);
                      });
                  },
                  [&](ClassDeclaration* declaration) {
                      // The class name is bound to itself as a type, and infer_new_type gives an
                      // instance that same type. A method call on either one thus reaches the same
                      // entry in m_class_signatures.
                      bind(declaration->name, declaration->name);
                      in_new_scope([&] { infer_class_members(declaration->body); });
                  },
                  [&](TraitDeclaration* declaration) {
                      bind(declaration->name, types().trait);
                      in_new_scope([&] {
                          for (ClassMember& member : declaration->body) {
                              if (member.kind == ClassMember::Kind::Method)
                                  infer_method(member.method);
                          }
                      });
                  },
                  [&](ImportDeclaration* import) {
                      // The marker stands for a value whose real type is not known here. It
                      // differs from a declared Number, so storing an imported name in such a
                      // variable gives true from check_needed rather than an empty result.
                      for (const ImportSpecifier& specifier : import->specifiers)
                          bind(specifier.local, types().imported);
                  },
                  [&](IfStatement* branch) {
                      infer_expression(branch->test);
                      in_new_scope([&] { infer_statements(branch->consequent->statements); });
                      // The alternate is passed on as a statement, since it need not be a plain
                      // block.
                      if (branch->alternate)
                          in_new_scope([&] { infer_statement(branch->alternate); });
                  },
                  [&](WhileStatement* loop) {
                      infer_expression(loop->test);
                      in_new_scope([&] { infer_statements(loop->body->statements); });
                  },
                  [&](ForStatement* loop) {
                      // Typed outside the loop scope, before the body can bind anything.
                      infer_expression(loop->iterable);
                      in_new_scope([&] {
                          // The loop variable keeps whatever type an outer name gives it.
                          bind(loop->variable, types().unknown);
                          infer_statements(loop->body->statements);
                      });
                      if (loop->else_block)
                          in_new_scope([&] { infer_statements(loop->else_block->statements); });
                  },
                  [&](SwitchStatement* switch_statement) {
                      infer_expression(switch_statement->discriminant);
                      for (SwitchCase& switch_case : switch_statement->cases) {
                          // Case values are typed in the surrounding scope; only the body of a
                          // case opens one.
                          for (Expr* value : switch_case.values)
                              infer_expression(value);
                          in_new_scope([&] { infer_statements(switch_case.consequent); });
                      }
                      if (switch_statement->default_body)
                          in_new_scope([&] { infer_statements(*switch_statement->default_body); });
                  },
                  [&](TryStatement* attempt) {
                      in_new_scope([&] { infer_statements(attempt->body->statements); });
                      infer_catch_clauses(attempt->handlers);
                  },
                  [&](ReturnStatement* return_statement) {
                      if (!return_statement->argument) {
                          return_statement->runtime_typecheck_required = std::nullopt;
                          return;
                      }
                      infer_expression(return_statement->argument);
                      // Outside any function the current return type is empty, so check_needed
                      // gives an absent result here.
                      return_statement->runtime_typecheck_required = check_needed(
                          m_current_return_type, return_statement->argument->inferred_type);
                  },
                  // The rest infer their parts where they stand.
                  [&](Stmt* other) { infer_children(other); },
              });
    }

    // Each child where it stands, in field order, parameter defaults
    // included.
    template <typename Node>
    void infer_children(Node* node) {
        // The overload for Expr* is not a template and wins for expression slots, which leaves the
        // generic pointer overload to the statements.
        for_each_child_slot(node, Overloaded{
                                      [&](Expr*& child) { infer_expression(child); },
                                      [&](auto*& child) { infer_statement(child); },
                                      [&](List<Parameter> params) {
                                          for (Parameter& param : params) {
                                              // Only the defaults are typed. No scope was opened
                                              // for these parameters, so binding their names here
                                              // would leak them into the surrounding code.
                                              if (param.default_value)
                                                  infer_expression(param.default_value);
                                          }
                                      },
                                  });
    }

    // The type an operator's facts name, if they name one.
    static Symbol result_type(OperatorResult result) {
        switch (result) {
        case OperatorResult::Boolean: return types().boolean;
        case OperatorResult::Number: return types().number;
        case OperatorResult::String: return types().string;
        default: return {};
        }
    }

    Symbol unary_type(Unary* unary) {
        // The operator facts cannot name the class being created, so the type is read from the
        // shape of the operand.
        if (unary->op == UnaryOp::New)
            return infer_new_type(unary->argument);
        return result_type(facts(unary->op).result);
    }

    Symbol binary_type(Binary* binary) {
        OperatorResult result = facts(binary->op).result;
        // Such an operator yields the type of its operands when both agree: Array with Array gives
        // Array, while Array with Set gives no type.
        if (result == OperatorResult::OperandType)
            return same_type(binary->left, binary->right);
        // The result follows the left side: PairList or Null gives PairList, and Dict gives Dict.
        // Any other left type falls through to the general operator facts.
        if (binary->op == BinaryOp::Default) {
            Symbol left = binary->left->inferred_type;
            if (left == types().pair_list || left == types().null)
                return types().pair_list;
            if (left == types().dict)
                return types().dict;
        }
        return result_type(result);
    }

    // Gives the type of the value the assignment yields, which may differ from the type of the
    // target. Both sides must be typed already.
    Symbol assignment_type(Assignment* assignment) {
        switch (assignment->op) {
        case AssignOp::Assign:
        case AssignOp::AssignIfNull: return assignment->right->inferred_type;
        case AssignOp::Add:
        case AssignOp::Subtract:
        case AssignOp::Multiply:
        case AssignOp::Divide:
        case AssignOp::Power: return types().number;
        case AssignOp::Concat:
        case AssignOp::Replace: return types().string;
        }
        // An operator not listed above takes the type of the left side, or that of the right side
        // when the left has none.
        return assignment->left->inferred_type ? assignment->left->inferred_type
                                               : assignment->right->inferred_type;
    }

    Symbol call_type(Call* call) {
        // A plain call is resolved by the name of the callee in the collected table; the type
        // bound to that name, such as Function, plays no part.
        if (is<Identifier>(call->callee)) {
            auto found = m_function_signatures.find(as<Identifier>(call->callee)->name);
            return found == m_function_signatures.end() ? Symbol() : found->second;
        }
        if (is<MemberAccess>(call->callee)) {
            auto* member = as<MemberAccess>(call->callee);
            auto found = m_class_signatures.find(member->object->inferred_type);
            if (!member->object->inferred_type || found == m_class_signatures.end())
                return {};
            // For an object of type Point whose class declares a method area returning Number, the
            // call is typed Number. A method not in the table gives no type.
            auto method = found->second.find(member->member);
            return method == found->second.end() ? Symbol() : method->second;
        }
        return {};
    }

    // Reads annotations that the walk has left on the nodes, so the statements must be inferred
    // first. A body ending in the expression 5 gives Number; one that is empty or ends in a
    // declaration gives no type.
    static Symbol last_statement_type(List<Stmt*> statements) {
        if (statements.empty())
            return {};
        const Stmt* last = statements.back();
        if (is<ReturnStatement>(last) && as<ReturnStatement>(last)->argument)
            return as<ReturnStatement>(last)->argument->inferred_type;
        if (is<ExpressionStatement>(last))
            return as<ExpressionStatement>(last)->expression->inferred_type;
        return {};
    }

    // The one place in this class that writes inferred_type. Going through it for every child is
    // what lets the parent rely on the annotation.
    void infer_expression(Expr* expression) {
        expression->inferred_type = compute_type(expression);
    }

    Symbol compute_type(Expr* expression) {
        switch (expression->kind) {
        case ExprKind::Lambda: {
            auto* lambda = as<Lambda>(expression);
            in_new_scope([&] {
                infer_parameters(lambda->params);
                infer_expression(lambda->body);
            });
            return types().function;
        }
        case ExprKind::FunctionExpression: {
            auto* function = as<FunctionExpression>(expression);
            in_function(function->return_type, [&] {
                infer_parameters(function->params);
                infer_statements(function->body->statements);
            });
            return types().function;
        }
        case ExprKind::LetExpression: {
            auto* let = as<LetExpression>(expression);
            if (let->init)
                infer_expression(let->init);
            // Compared before the name is bound, and in the scope where the expression stands, so
            // the name remains visible to the code after it.
            let->runtime_typecheck_required =
                let->init ? check_needed(let->declared_type, let->init->inferred_type)
                          : std::nullopt;
            Symbol type = binding_type(let->declared_type, let->init);
            bind(let->name, type);
            // The marker must not reach inferred_type, where check_needed would compare it like a
            // real type name.
            return type == types().unknown ? Symbol() : type;
        }
        case ExprKind::TryExpression:
            in_new_scope(
                [&] { infer_statements(as<TryExpression>(expression)->body->statements); });
            infer_catch_clauses(as<TryExpression>(expression)->handlers);
            return {};
        case ExprKind::DoExpression: {
            List<Stmt*> statements = as<DoExpression>(expression)->body->statements;
            in_new_scope([&] { infer_statements(statements); });
            // The scope is closed by now, but the types live on the nodes and can still be read.
            return last_statement_type(statements);
        }
        case ExprKind::AwaitExpression:
            in_new_scope(
                [&] { infer_statements(as<AwaitExpression>(expression)->body->statements); });
            return {};
        // The expression yields a Task whatever the body computes, so the body is typed only for
        // its own annotations.
        case ExprKind::SpawnExpression:
            in_new_scope(
                [&] { infer_statements(as<SpawnExpression>(expression)->body->statements); });
            return types().task;
        default:
            // The kinds above open scopes of their own; every other kind's
            // children are typed first, where they stand.
            infer_children(expression);
            return own_type(expression);
        }
    }

    // The type of a node whose children are typed.
    Symbol own_type(Expr* expression) {
        switch (expression->kind) {
        // Gives the type the name has at this point of the walk; an assignment further down has no
        // effect on it.
        case ExprKind::Identifier: return lookup(as<Identifier>(expression)->name);
        case ExprKind::NumberLiteral: return types().number;
        case ExprKind::StringLiteral:
        case ExprKind::TemplateLiteral: return types().string;
        case ExprKind::BinaryStringLiteral: return types().binary_string;
        case ExprKind::RegexLiteral: return types().regexp;
        case ExprKind::BooleanLiteral: return types().boolean;
        case ExprKind::NullLiteral: return types().null;
        case ExprKind::ArrayLiteral: return types().array;
        case ExprKind::SetLiteral: return types().set;
        case ExprKind::BagLiteral: return types().bag;
        case ExprKind::DictLiteral: return types().dict;
        case ExprKind::PairListLiteral: return types().pair_list;
        case ExprKind::Unary: return unary_type(as<Unary>(expression));
        case ExprKind::Binary: return binary_type(as<Binary>(expression));
        case ExprKind::Ternary:
            // Either side may give the value, so a type is known only when both agree.
            return same_type(as<Ternary>(expression)->consequent,
                             as<Ternary>(expression)->alternate);
        case ExprKind::DefinedOr:
            return same_type(as<DefinedOr>(expression)->left, as<DefinedOr>(expression)->right);
        case ExprKind::Assignment: {
            auto* assignment = as<Assignment>(expression);
            Symbol assigned = assignment_type(assignment);
            Symbol target = is<Identifier>(assignment->left)
                                ? lookup(as<Identifier>(assignment->left)->name)
                                : assignment->left->inferred_type;
            // The old type of the target is read before the bind below can change it. For a name
            // declared String that is assigned a Number, the flag becomes true and the name stays
            // String; a name with no known type gets an absent flag and becomes Number.
            assignment->runtime_typecheck_required = check_needed(target, assigned);
            if (is<Identifier>(assignment->left))
                bind(as<Identifier>(assignment->left)->name, target ? target : assigned);
            return assigned;
        }
        case ExprKind::Call: return call_type(as<Call>(expression));
        case ExprKind::Slice: return as<Slice>(expression)->object->inferred_type;
        case ExprKind::PostfixUpdate: return types().number;
        default: return {};
        }
    }

    passes::ScopeStack<Symbol> m_scopes;
    // Empty outside functions; in_function sets it and puts it back.
    Symbol m_current_return_type;
    absl::flat_hash_map<Symbol, Symbol> m_function_signatures;
    // Class name to method name to declared return type.
    absl::flat_hash_map<Symbol, absl::flat_hash_map<Symbol, Symbol>> m_class_signatures;
};

} // namespace

// Two empty types are equal as Symbols but say nothing about the values, so the first one is
// tested for being known.
Symbol same_type(const Expr* a, const Expr* b) {
    if (a->inferred_type && a->inferred_type == b->inferred_type)
        return a->inferred_type;
    return {};
}

// Accepts the bare class name as well as a call on it: the operand Point and the operand Point(1)
// both give Point. Any other operand, such as a member access, gives no type.
Symbol infer_new_type(const Expr* operand) {
    if (is<Identifier>(operand))
        return as<Identifier>(operand)->name;
    if (is<Call>(operand) && is<Identifier>(as<Call>(operand)->callee))
        return as<Identifier>(as<Call>(operand)->callee)->name;
    return {};
}

// Each call starts with empty tables and scopes, so nothing carries over from one program to the
// next. Signatures are gathered from all the top-level statements before the first of them is
// inferred.
void annotate_program(Program& program) {
    Inferencer inferencer;
    inferencer.collect_signatures(program.statements);
    inferencer.infer_statements(program.statements);
}

} // namespace tevo::infer
