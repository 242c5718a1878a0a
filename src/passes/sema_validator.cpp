// The validator: one walk over the tree with a stack of name scopes,
// stopping at the first fault.

#include "common/names.h"
#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "passes/global_names.h"
#include "passes/scope_stack.h"
#include "passes/sema.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo::sema {

using namespace ast;

namespace {

// Walks the tree recursively: the statement, expression and class-body checks call one another,
// handing the Context down by value, while the scope stack and the wildcard levels are shared
// state of the one Validator. The order of calls carries meaning, because a name becomes visible
// when the walk reaches its declaration, so whether an expression is checked before or after
// declare_name decides if it can see that name. Nested scopes are opened through in_new_scope,
// which unwinds both stacks on a fault just as on success. Reads of a name end in check_identifier
// and writes in require_mutable_target, and both leave it to resolve which binding counts.
struct BindingInfo {
    // Cleared for constants, parameters, functions, classes and the global names;
    // require_mutable_target refuses writes to a binding without it.
    bool is_mutable = true;
    // Set while a function has been announced but not yet defined. The definition clears it, which
    // makes a second definition in the same scope a redeclaration.
    bool predeclared = false;
};

// Where a construct stands; each nested construct gets its own copy.
struct Context {
    bool in_function = false;
    // Tells whether await may stand here. A function sets it from its own async flag, so an async
    // caller lends nothing to a plain function nested in it.
    bool async_allowed = false;
    bool in_loop = false;
    // Lets continue stand in a switch that is outside a loop; break still needs in_loop.
    bool in_switch = false;
};

// At program level await is accepted but return is not. This differs from a default Context, which
// refuses both.
constexpr Context kTopLevel{false, true, false, false};

// Names bound outside the global scope, accepted wherever they are read;
// the global ones are declared in the scope around the program's.
bool is_implicit_name(Symbol name) {
    // Built on the first call and kept for the life of the process, so later lookups cost one hash
    // probe.
    static const absl::flat_hash_set<Symbol> names = [] {
        absl::flat_hash_set<Symbol> set;
        for (const GlobalName& global : kGlobalNames)
            if (!is_bound_globally(global.kind))
                set.insert(Symbol::intern(global.name));
        return set;
    }();
    return names.contains(name);
}

// Judges only the shape of the target. Whether a named target is constant is a separate question
// for require_mutable_target, and whether it exists at all is found when the target is validated
// as an expression.
bool is_writable_target(const Expr* target) {
    switch (target->kind) {
    case ExprKind::Identifier:
    case ExprKind::Index:
    case ExprKind::Slice:
    case ExprKind::DictAccess: return true;
    // A binary expression can be written to only when its operator forms a path; the result of any
    // other operator is not a place to store into.
    case ExprKind::Binary: return is_path_operator(as<Binary>(target)->op);
    default: return false;
    }
}

TevoCoreError redeclaration(Symbol name, uint32_t line) {
    return TevoCoreError::semantic(
        fmt::format("Redeclaration of '{}' in the same scope", name.view()), line);
}

// Serves one program. The scope stack starts with level 0 already open, the constructor puts the
// global names there and opens level 1, and the program's own top-level names land in level 1.
class Validator {
public:
    // The global names sit in a scope of their own around the program's,
    // so that a program may declare them again, as the runtime allows.
    Validator() {
        // These bindings are immutable, so assigning to a global name is a fault until the program
        // declares that name itself. Its own declaration at level 1 then hides the one at level 0,
        // and find_here, which looks at level 1 only, reports no clash.
        for (const GlobalName& global : kGlobalNames)
            if (is_bound_globally(global.kind))
                m_scopes.set(Symbol::intern(global.name), {false, false});
        m_scopes.push();
    }

    // Opens no scope of its own, so the names the statements declare land in whatever scope the
    // caller has open. Callers rely on this to put parameters or a loop variable in the same scope
    // as the body.
    Result<void> validate_statements(List<Stmt*> statements, Context context) {
        for (const Stmt* statement : statements)
            TRY(validate_statement(statement, context));
        return {};
    }

private:
    // ------------------------------------------------------------------
    // Scopes

    template <typename F>
    Result<void> in_new_scope(F&& body) {
        // TRY inside the body leaves only the lambda, so control comes back here on a fault too
        // and the push is matched by a pop.
        m_scopes.push();
        Result<void> result = body();
        // Must run before the scope is popped, since innermost_level() would otherwise name the
        // parent. Removing one entry is enough because mark_wildcard_import records a level at
        // most once.
        if (!m_wildcard_levels.empty() && m_wildcard_levels.back() == m_scopes.innermost_level())
            m_wildcard_levels.pop_back();
        m_scopes.pop();
        return result;
    }

    // The common way to bind a name: only the innermost scope is searched, so hiding an outer name
    // is allowed while a second declaration in the same scope is a fault. Functions take their own
    // path, because an announced function may be met again by its definition.
    Result<void> declare_name(Symbol name, uint32_t line, bool is_mutable) {
        if (m_scopes.find_here(name))
            return redeclaration(name, line);
        m_scopes.set(name, {is_mutable, false});
        return {};
    }

    void mark_wildcard_import() {
        // Keeps the levels strictly increasing, so back() is the innermost wildcard scope and a
        // second wildcard import in the same scope adds nothing.
        if (m_wildcard_levels.empty() || m_wildcard_levels.back() != m_scopes.innermost_level())
            m_wildcard_levels.push_back(m_scopes.innermost_level());
    }

    // The innermost scope that holds the name decides; a scope with a
    // wildcard import that comes before it accepts any name. Returns the
    // binding that decides, or nullptr when none does (the name is unknown
    // or a wildcard import answers for it); `known` tells which.
    const BindingInfo* resolve(Symbol name, bool& known) {
        auto* binding = m_scopes.find(name);
        // Levels are widened to a signed type so that -1 can mean "none" and sort below level 0.
        int64_t binding_level = binding ? static_cast<int64_t>(binding->level) : -1;
        int64_t wildcard_level =
            m_wildcard_levels.empty() ? -1 : static_cast<int64_t>(m_wildcard_levels.back());
        // On equal levels the explicit binding wins. With a wildcard import at level 1, a name
        // bound only at level 0 gives 0 >= 1, which is false, so the import answers for it; a name
        // bound at level 1 gives 1 >= 1 and its own binding decides. Without a wildcard the right
        // side is -1 and any binding wins.
        if (binding && binding_level >= wildcard_level) {
            known = true;
            return &binding->info;
        }
        // Any open wildcard scope makes an otherwise unbound name acceptable, since the import
        // might supply it.
        known = wildcard_level >= 0;
        return nullptr;
    }

    Result<void> check_identifier(const Identifier* identifier) {
        // Tested before the scopes, so these names are accepted for reading even where nothing
        // binds them.
        if (is_implicit_name(identifier->name))
            return {};
        bool known = false;
        resolve(identifier->name, known);
        if (known)
            return {};
        return TevoCoreError::semantic(
            fmt::format("Use of undeclared identifier '{}' (compile-time)",
                        identifier->name.view()),
            identifier->line);
    }

    // Guards only direct writes to a name. Index, slice, dictionary and path targets pass, so the
    // contents of a constant may be changed through them. A name that resolve finds no binding for
    // passes as well; callers validate the target afterwards, and that is where an undeclared name
    // is reported.
    Result<void> require_mutable_target(const Expr* target, uint32_t line) {
        if (!is<Identifier>(target))
            return {};
        Symbol name = as<Identifier>(target)->name;
        bool known = false;
        const BindingInfo* binding = resolve(name, known);
        if (binding && !binding->is_mutable)
            return TevoCoreError::semantic(
                fmt::format("cannot modify const binding '{}'", name.view()), line);
        return {};
    }

    // ------------------------------------------------------------------
    // Statements

    Result<void> validate_block(const BlockStatement* block, Context context) {
        return in_new_scope([&] { return validate_statements(block->statements, context); });
    }

    Result<void> validate_parameters(List<Parameter> params, Context context) {
        // Each default is checked before its own parameter is declared, so it can use earlier
        // parameters but not itself or later ones. Given a then b, the default of b may read a,
        // while a default of a that reads b must find b in an outer scope. Parameters are bound as
        // immutable.
        for (const Parameter& parameter : params) {
            if (parameter.default_value)
                TRY(validate_expression(parameter.default_value, context));
            TRY(declare_name(parameter.name, parameter.line, false));
        }
        return {};
    }

    // Starts from nothing inherited: loop and switch flags are cleared, so a break inside a
    // function that is itself inside a loop is refused.
    static Context function_context(bool is_async) { return {true, is_async, false, false}; }
    // Drops in_switch, which loses nothing because in_loop alone already permits both break and
    // continue.
    static Context loop_context(Context context) {
        return {context.in_function, context.async_allowed, true, false};
    }

    Result<void> validate_catch_clauses(List<CatchClause> handlers, Context context) {
        for (const CatchClause& clause : handlers) {
            // One scope per clause, so several clauses can bind the same name without clashing.
            TRY(in_new_scope([&]() -> Result<void> {
                // The runtime binds the caught value under the clause's name,
                // or "e" when it names none; the body runs in a block of its
                // own, so it may declare that name again.
                bool named = clause.binding && clause.binding->name;
                Symbol name = named ? clause.binding->name : names().caught;
                // When the clause names nothing, there is no binding to take a line from and the
                // clause's own line is reported.
                TRY(declare_name(name, named ? clause.binding->line : clause.line, true));
                return validate_block(clause.body, context);
            }));
        }
        return {};
    }

    Result<void> validate_statement(const Stmt* statement, Context context) {
        return visit(
            statement,
            Overloaded{
                [&](const BlockStatement* block) { return validate_block(block, context); },
                [&](const VariableDeclaration* declaration) -> Result<void> {
                    // The initializer comes before the declaration, so it cannot see the new name:
                    // a variable initialized from its own name reads an outer binding, or is
                    // reported as undeclared if there is none.
                    if (declaration->init)
                        TRY(validate_expression(declaration->init, context));
                    return declare_name(declaration->name, declaration->line,
                                        !declaration->is_const);
                },
                [&](const VariableUnpackDeclaration* declaration) -> Result<void> {
                    TRY(validate_expression(declaration->init, context));
                    absl::flat_hash_set<Symbol> seen;
                    // Duplicates inside the pattern are looked for in a pass of their own, so they
                    // get their own message instead of the redeclaration one, and are reported
                    // ahead of faults in keys and defaults.
                    for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                        if (!seen.insert(entry.name).second) {
                            return TevoCoreError::semantic(
                                fmt::format("Duplicate unpacked binding '{}' in declaration",
                                            entry.name.view()),
                                entry.line);
                        }
                    }
                    // Keys and defaults are all checked before any name of the pattern is bound,
                    // so no entry can refer to another entry of the same pattern.
                    for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                        if (entry.key.kind == DictKey::Kind::Expression)
                            TRY(validate_expression(entry.key.expression, context));
                        if (entry.default_value)
                            TRY(validate_expression(entry.default_value, context));
                    }
                    bool is_mutable = !declaration->is_const;
                    for (const DeclarationBindingEntry& entry : declaration->pattern.entries)
                        TRY(declare_name(entry.name, entry.line, is_mutable));
                    return {};
                },
                [&](const FunctionDeclaration* function) -> Result<void> {
                    // In one scope an announcement may be followed by one definition. Announce,
                    // define, define again runs as: bound with predeclared true, cleared to false,
                    // then refused. A second announcement is refused, and so is a name already
                    // taken by something other than an announced function.
                    if (BindingInfo* here = m_scopes.find_here(function->name)) {
                        if (!here->predeclared || function->is_predeclared)
                            return redeclaration(function->name, function->line);
                        here->predeclared = false;
                    } else {
                        // Bound before the body is walked, so the function can call itself. The
                        // binding is immutable, so its name cannot be assigned to.
                        m_scopes.set(function->name, {false, function->is_predeclared});
                        if (function->is_predeclared)
                            return {};
                    }
                    Context inner = function_context(function->is_async);
                    // Parameters and body statements share this scope, so a top-level local of the
                    // body that repeats a parameter's name is a redeclaration.
                    return in_new_scope([&]() -> Result<void> {
                        TRY(validate_parameters(function->params, inner));
                        return validate_statements(function->body->statements, inner);
                    });
                },
                [&](const ClassDeclaration* declaration) -> Result<void> {
                    // Declared before the body is walked, so the members can refer to the class by
                    // name.
                    TRY(declare_name(declaration->name, declaration->line, false));
                    return validate_class_body(declaration, context);
                },
                [&](const TraitDeclaration* declaration) -> Result<void> {
                    TRY(declare_name(declaration->name, declaration->line, false));
                    return validate_trait_body(declaration, context);
                },
                [&](const ImportDeclaration* import) -> Result<void> {
                    // Recorded before the specifiers, yet names listed explicitly still win,
                    // because resolve prefers a binding on the same level.
                    if (import->import_all)
                        mark_wildcard_import();
                    for (const ImportSpecifier& specifier : import->specifiers)
                        TRY(declare_name(specifier.local, specifier.line, true));
                    // Checked with a default Context, so await directly in the condition is
                    // refused even where the import itself stands in async code. The imported
                    // names are already bound by now and visible to it.
                    if (import->condition)
                        TRY(validate_expression(import->condition->test, Context{}));
                    return {};
                },
                [&](const IfStatement* branch) -> Result<void> {
                    TRY(validate_expression(branch->test, context));
                    TRY(validate_block(branch->consequent, context));
                    // Goes through validate_statement, not validate_block, so the alternate may be
                    // any statement, such as a further if.
                    if (branch->alternate)
                        TRY(validate_statement(branch->alternate, context));
                    return {};
                },
                [&](const WhileStatement* loop) -> Result<void> {
                    TRY(validate_expression(loop->test, context));
                    // Only the body gets the loop context; the test is checked with the
                    // surrounding one.
                    return validate_block(loop->body, loop_context(context));
                },
                [&](const ForStatement* loop) -> Result<void> {
                    // Checked outside the loop's scope, so the iterable cannot see the loop
                    // variable. That variable shares its scope with the body's statements, which
                    // therefore cannot declare it again at their top level.
                    TRY(validate_expression(loop->iterable, context));
                    TRY(in_new_scope([&]() -> Result<void> {
                        TRY(declare_name(loop->variable, loop->line, !loop->is_const));
                        return validate_statements(loop->body->statements, loop_context(context));
                    }));
                    // Takes the surrounding context, so a break in the else block needs an outer
                    // loop to be valid.
                    if (loop->else_block)
                        TRY(validate_block(loop->else_block, context));
                    return {};
                },
                [&](const SwitchStatement* switch_statement) -> Result<void> {
                    TRY(validate_expression(switch_statement->discriminant, context));
                    Context case_context = context;
                    // Set on a copy that only the bodies receive; the case values are checked with
                    // the surrounding context. in_loop is kept, so a break inside a switch that
                    // stands in a loop stays valid.
                    case_context.in_switch = true;
                    for (const SwitchCase& switch_case : switch_statement->cases) {
                        for (const Expr* value : switch_case.values)
                            TRY(validate_expression(value, context));
                        // Each body has its own scope, so two cases may declare the same name and
                        // neither sees the other's.
                        TRY(in_new_scope([&] {
                            return validate_statements(switch_case.consequent, case_context);
                        }));
                    }
                    if (switch_statement->default_body)
                        TRY(in_new_scope([&] {
                            return validate_statements(*switch_statement->default_body,
                                                       case_context);
                        }));
                    return {};
                },
                [&](const TryStatement* try_statement) -> Result<void> {
                    TRY(validate_block(try_statement->body, context));
                    return validate_catch_clauses(try_statement->handlers, context);
                },
                [&](const ReturnStatement* return_statement) -> Result<void> {
                    if (!context.in_function)
                        return TevoCoreError::semantic("return is not valid outside function scope",
                                                       return_statement->line);
                    if (return_statement->argument)
                        TRY(validate_expression(return_statement->argument, context));
                    return {};
                },
                [&](const LoopControlStatement* loop_control) -> Result<void> {
                    LoopControlKeyword keyword = loop_control->keyword;
                    // In a switch outside a loop, continue passes through in_switch while break
                    // fails.
                    bool valid = keyword == LoopControlKeyword::Continue
                                     ? context.in_loop || context.in_switch
                                     : context.in_loop;
                    if (!valid)
                        return TevoCoreError::semantic(
                            fmt::format("{} is not valid outside loop scope", spelling(keyword)),
                            loop_control->line);
                    return {};
                },
                // The rest check their parts where they stand, in order.
                [&](const Stmt* other) { return validate_children(other, context); },
            });
    }

    // Each child where it stands, in field order; the first fault stands.
    template <typename Node>
    Result<void> validate_children(const Node* node, Context context) {
        Result<void> result;
        // The callbacks cannot end the iteration, so after a fault the remaining children are
        // still visited but skipped. That keeps a later fault from replacing the first.
        for_each_child(node, Overloaded{
                                 [&](const Expr* child) {
                                     if (!result.is_error())
                                         result = validate_expression(child, context);
                                 },
                                 [&](const Stmt* child) {
                                     if (!result.is_error())
                                         result = validate_statement(child, context);
                                 },
                             });
        return result;
    }

    // ------------------------------------------------------------------
    // Classes and traits

    Result<void> validate_method(const MethodDeclaration* method) {
        // The receiver names, the parameters and the body share one scope, so a parameter with a
        // receiver name is a redeclaration.
        return in_new_scope([&]() -> Result<void> {
            TRY(declare_name(names().self, method->line, true));
            TRY(declare_name(names().this_, method->line, true));
            Context inner = function_context(method->is_async);
            TRY(validate_parameters(method->params, inner));
            return validate_statements(method->body->statements, inner);
        });
    }

    // A method may be declared once, or announced once and then defined.
    static Result<void> note_method(absl::flat_hash_map<Symbol, bool>& methods_seen,
                                    const MethodDeclaration* method) {
        // The mapped value tells whether the method still awaits its definition. An announcement
        // stores true and the definition turns it to false; once it is false, any further mention
        // is a redeclaration, and so is a second announcement while it is true.
        auto [found, inserted] = methods_seen.try_emplace(method->name, method->is_predeclared);
        if (inserted)
            return {};
        if (!found->second || method->is_predeclared)
            return redeclaration(method->name, method->line);
        found->second = false;
        return {};
    }

    // Fields are bound in the class scope as they are met, so a member sees the fields above it by
    // plain name. Methods and nested types are tracked in separate sets and not bound, so a field
    // and a method may share a name.
    Result<void> validate_class_body(const ClassDeclaration* declaration, Context context) {
        return in_new_scope([&]() -> Result<void> {
            absl::flat_hash_map<Symbol, bool> methods_seen;
            absl::flat_hash_set<Symbol> nested_seen;
            for (const ClassMember& member : declaration->body) {
                switch (member.kind) {
                case ClassMember::Kind::Field: {
                    const FieldDeclaration* field = member.field;
                    // Checked before the field is bound, so a default can read earlier fields but
                    // not the field itself.
                    if (field->default_value)
                        TRY(validate_expression(field->default_value, context));
                    TRY(declare_name(field->name, field->line, !field->is_const));
                    break;
                }
                case ClassMember::Kind::Method:
                    TRY(note_method(methods_seen, member.method));
                    // An announced method has only its name recorded; its parameters and body are
                    // left alone.
                    if (!member.method->is_predeclared)
                        TRY(validate_method(member.method));
                    break;
                case ClassMember::Kind::Class: {
                    const ClassDeclaration* nested = member.class_declaration;
                    // Nested classes and traits share this set, so a class and a trait of the same
                    // name clash.
                    if (!nested_seen.insert(nested->name).second)
                        return redeclaration(nested->name, nested->line);
                    TRY(validate_class_body(nested, context));
                    break;
                }
                case ClassMember::Kind::Trait: {
                    const TraitDeclaration* nested = member.trait_declaration;
                    if (!nested_seen.insert(nested->name).second)
                        return redeclaration(nested->name, nested->line);
                    TRY(validate_trait_body(nested, context));
                    break;
                }
                }
            }
            return {};
        });
    }

    // Differs from a class body in two ways: a field is a fault, and nested classes and traits are
    // bound in the trait's scope, where later members can name them.
    Result<void> validate_trait_body(const TraitDeclaration* declaration, Context context) {
        return in_new_scope([&]() -> Result<void> {
            absl::flat_hash_map<Symbol, bool> methods_seen;
            for (const ClassMember& member : declaration->body) {
                switch (member.kind) {
                case ClassMember::Kind::Field:
                    return TevoCoreError::semantic(
                        fmt::format("field '{}' is not valid inside trait body",
                                    member.field->name.view()),
                        member.field->line);
                case ClassMember::Kind::Method:
                    TRY(note_method(methods_seen, member.method));
                    if (!member.method->is_predeclared)
                        TRY(validate_method(member.method));
                    break;
                case ClassMember::Kind::Class:
                    TRY(declare_name(member.class_declaration->name, member.class_declaration->line,
                                     false));
                    TRY(validate_class_body(member.class_declaration, context));
                    break;
                case ClassMember::Kind::Trait:
                    TRY(declare_name(member.trait_declaration->name, member.trait_declaration->line,
                                     false));
                    TRY(validate_trait_body(member.trait_declaration, context));
                    break;
                }
            }
            return {};
        });
    }

    // ------------------------------------------------------------------
    // Expressions

    // The topic operand of a pipe sees "^^" as a constant of its own scope.
    Result<void> validate_topic_operand(const Expr* operand, Context context) {
        // A nested pipe opens a further scope, so its topic hides the outer one without a clash.
        // Being immutable, the topic cannot be assigned to.
        return in_new_scope([&]() -> Result<void> {
            TRY(declare_name(names().topic, operand->line, false));
            return validate_expression(operand, context);
        });
    }

    // Reached only from the right side of a replacing assignment. The match name is visible just
    // in the replacement half; the left half is checked outside that scope and cannot see it.
    Result<void> validate_regex_replacement_expression(const Expr* expression, Context context) {
        if (is<Binary>(expression) && as<Binary>(expression)->op == BinaryOp::Replacement) {
            auto* arrow = as<Binary>(expression);
            TRY(validate_expression(arrow->left, context));
            return in_new_scope([&]() -> Result<void> {
                TRY(declare_name(names().match, arrow->right->line, true));
                return validate_expression(arrow->right, context);
            });
        }
        return validate_expression(expression, context);
    }

    Result<void> validate_expression(const Expr* expression, Context context) {
        switch (expression->kind) {
        case ExprKind::Identifier: return check_identifier(as<Identifier>(expression));
        case ExprKind::Unary: {
            auto* unary = as<Unary>(expression);
            // Taking a reference is held to the same rules as changing the value, so a reference
            // to a constant name is refused.
            if (unary->op == UnaryOp::Reference || unary->op == UnaryOp::PreIncrement ||
                unary->op == UnaryOp::PreDecrement) {
                if (!is_writable_target(unary->argument))
                    return TevoCoreError::semantic(
                        fmt::format("invalid target for unary operator '{}'",
                                    unary->op_text.view()),
                        unary->line);
                TRY(require_mutable_target(unary->argument, unary->line));
            }
            return validate_expression(unary->argument, context);
        }
        case ExprKind::Binary: {
            auto* binary = as<Binary>(expression);
            // The two pipes mirror each other: the operand that supplies the value is checked
            // first, outside the topic scope, so a topic name in it means that of an enclosing
            // pipe.
            if (binary->op == BinaryOp::PipeForward) {
                TRY(validate_expression(binary->left, context));
                return validate_topic_operand(binary->right, context);
            }
            if (binary->op == BinaryOp::PipeBackward) {
                TRY(validate_expression(binary->right, context));
                return validate_topic_operand(binary->left, context);
            }
            TRY(validate_expression(binary->left, context));
            // An identifier or string here is not looked up as a variable, so an undeclared name
            // passes. Any other right side is an ordinary expression and is checked.
            if (binary->op == BinaryOp::Can &&
                (is<Identifier>(binary->right) || is<StringLiteral>(binary->right)))
                return {};
            return validate_expression(binary->right, context);
        }
        case ExprKind::Assignment: {
            auto* assignment = as<Assignment>(expression);
            if (!is_writable_target(assignment->left))
                return TevoCoreError::semantic("invalid assignment target", assignment->line);
            // Comes before the general check of the left side, so a constant target gets the
            // message about modification, and an undeclared one falls through to the next line.
            TRY(require_mutable_target(assignment->left, assignment->line));
            TRY(validate_expression(assignment->left, context));
            // Only this operator gives the right side the match binding; under any other, a
            // replacement expression is checked as a plain binary one.
            if (assignment->op == AssignOp::Replace)
                return validate_regex_replacement_expression(assignment->right, context);
            return validate_expression(assignment->right, context);
        }
        case ExprKind::PostfixUpdate: {
            auto* update = as<PostfixUpdate>(expression);
            if (!is_writable_target(update->argument))
                return TevoCoreError::semantic(
                    fmt::format("invalid target for postfix operator '{}'", update->op_text.view()),
                    update->line);
            TRY(require_mutable_target(update->argument, update->line));
            return validate_expression(update->argument, context);
        }
        case ExprKind::Lambda: {
            auto* lambda = as<Lambda>(expression);
            Context inner = function_context(lambda->is_async);
            // The body is a single expression, checked in the same scope as the parameters and
            // with the lambda's own async flag.
            return in_new_scope([&]() -> Result<void> {
                TRY(validate_parameters(lambda->params, inner));
                return validate_expression(lambda->body, inner);
            });
        }
        case ExprKind::FunctionExpression: {
            auto* function = as<FunctionExpression>(expression);
            Context inner = function_context(function->is_async);
            return in_new_scope([&]() -> Result<void> {
                TRY(validate_parameters(function->params, inner));
                return validate_statements(function->body->statements, inner);
            });
        }
        case ExprKind::LetExpression: {
            auto* let = as<LetExpression>(expression);
            return in_new_scope([&]() -> Result<void> {
                if (let->init)
                    TRY(validate_expression(let->init, context));
                return declare_name(let->name, let->line, !let->is_const);
            });
        }
        case ExprKind::TryExpression: {
            auto* try_expression = as<TryExpression>(expression);
            TRY(validate_statements(try_expression->body->statements, context));
            return validate_catch_clauses(try_expression->handlers, context);
        }
        case ExprKind::DoExpression:
            return in_new_scope([&] {
                return validate_statements(as<DoExpression>(expression)->body->statements, context);
            });
        case ExprKind::AwaitExpression:
            // Tested before the body is entered, so a misplaced await is reported ahead of any
            // fault inside it.
            if (!context.async_allowed)
                return TevoCoreError::semantic("await may only be used inside async code",
                                               expression->line);
            return in_new_scope([&] {
                return validate_statements(as<AwaitExpression>(expression)->body->statements,
                                           context);
            });
        case ExprKind::SpawnExpression: {
            Context inner = context;
            // Changes a copy, so await is allowed within the spawned body while the code after the
            // spawn keeps its own setting.
            inner.async_allowed = true;
            return in_new_scope([&] {
                return validate_statements(as<SpawnExpression>(expression)->body->statements,
                                           inner);
            });
        }
        // Literals, collections, calls and accesses check each child in
        // field order.
        default: return validate_children(expression, context);
        }
    }

    // Level 0 holds the global names and level 1 the program's; deeper levels come and go with
    // in_new_scope.
    passes::ScopeStack<BindingInfo> m_scopes;
    std::vector<uint32_t>
        m_wildcard_levels; // levels whose scope saw a wildcard import, innermost last
};

} // namespace

Result<void> validate_program(const ast::Program& program) {
    // A fresh validator for each call, so no names carry over between programs. Its constructor
    // has already opened the program's scope, which is why the statements are validated directly,
    // without in_new_scope.
    Validator validator;
    return validator.validate_statements(program.statements, kTopLevel);
}

} // namespace tevo::sema
