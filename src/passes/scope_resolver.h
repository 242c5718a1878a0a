#pragma once

// The name resolver: which names each scope the evaluator opens binds, in
// the order code running there binds them (a name's slot is its place in
// that order), where each identifier finds its binding, which names are
// bound by that point, and what each piece of code (a function, lambda,
// method, class or trait) reads from outside itself.
//
// The model is the evaluator's own scopes, each with every name that code
// running in it may bind there, whenever that happens (a closure may read
// a name its scope declares after the closure was made):
// - the global scope: the builtins and the top-level declarations;
// - a block whose `needs_lexical_scope` is set; a block without it runs in
//   the scope around it;
// - a call of a function, function expression or lambda: its parameters,
//   "__argc__" and what its body declares (the body's statements run in
//   the call scope itself); parameter defaults run in a scope of their own
//   under the defining scope;
// - a method call: a method scope ("self", "this", the three method
//   facts and every field of the receiver, which no tree shows, so it may
//   hold any name), and under it the call scope as for functions;
// - each iteration of a for loop: the loop variable and what the body
//   declares;
// - each switch case value test: "__tevo_switch_value"; each case body and
//   the default: what they declare;
// - a catch clause: the caught value under the clause's name, or "e",
//   around the clause's block;
// - the topic scope of a pipe ("^^") and the match scope of a "~="
//   replacement ("m");
// - a scope with a wildcard import may hold any name.
// Class field defaults are evaluated where no tree says: they are resolved
// only for a listener that asks, in a scope that may hold any name.

#include "common/symbol.h"
#include "front/ast.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tevo::passes {

// The names one scope binds, each once, in the order code running there
// first binds them: a name's slot is its position.
class ScopeNames {
public:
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

// The scopes of the model, each told with the node it belongs to: the
// program (global), the body a call runs (call: a function's block or a
// lambda's expression), the default value (parameter default), the method
// declaration (method), the block (block), the for statement (iteration),
// the case value (case test), the case (case body), the switch statement
// (default), the catch clause (catch), the operand (topic, match), the
// field's default value (field default); the outermost scope of a piece
// of code resolved on its own (outer) belongs to none.
enum class ScopeKind : uint8_t {
    Outer,
    Global,
    Call,
    ParameterDefault,
    Method,
    Block,
    Iteration,
    CaseTest,
    CaseBody,
    Default,
    Catch,
    Topic,
    Match,
    FieldDefault,
};

// Code that runs later, in scopes of its own, told with its node.
// A class or trait declared by a statement, and one declared inside a
// class or trait (a member), are told apart; so is a field's default value,
// which no tree says where it runs.
enum class CodeKind : uint8_t {
    FunctionDeclaration,
    FunctionExpression,
    Lambda,
    Method,
    ClassDeclaration,
    TraitDeclaration,
    MemberClass,
    MemberTrait,
    FieldDefault,
};

// Where an identifier finds its binding: `hops` scopes out from the use.
// `slot` is the name's slot in that scope, none when the scope only may
// hold the name (it may bind any name).
struct Resolution {
    uint32_t hops = 0;
    std::optional<uint32_t> slot;
    // How many scopes out the name is bound by this point, in the order
    // code binds names; none when no scope around has bound it yet. It
    // passes over a scope that binds the name only later (an outer binding
    // answers until then) and a scope that only may bind it.
    std::optional<uint32_t> bound_hops;
};

// A name that code reads from outside itself, as of the point the code is
// made: `hops` scopes out from the scope it is made in (0 for that scope),
// none when no scope around has bound the name by then.
struct Capture {
    Symbol name;
    std::optional<uint32_t> hops;
    // Every read is a parameter default reading a parameter of its own
    // list, which is not bound where defaults run.
    bool only_by_sibling_defaults = true;
};

class ScopeListener {
public:
    virtual ~ScopeListener() = default;
    // An identifier the evaluator looks up, and where; none when no scope
    // around it binds the name.
    virtual void identifier(ast::Identifier& identifier, std::optional<Resolution> where) = 0;
    // Each statement, before what it runs.
    virtual void statement(const ast::Stmt&) {}
    // A scope opens with the names it will bind, or closes again.
    virtual void scope_opened(ScopeKind, const void* /*node*/, const ScopeNames&) {}
    virtual void scope_closed() {}
    // Nested code: whether to walk it. Field defaults are walked only when
    // asked, each in a scope that may bind any name. What code read from
    // outside itself is told when it is left; the reads of a method or a
    // field default (which pass the receiver's fields first) and of a
    // declared function, class or trait (which run once called) count for
    // that code alone, not for the code around it. A class declaration's
    // base and traits count for the code it is declared in.
    virtual bool enter_code(CodeKind kind, const void* /*node*/) {
        return kind != CodeKind::FieldDefault;
    }
    virtual void code_left(CodeKind, const void* /*node*/, std::span<const Capture>) {}
};

// Walks the program's scopes as the evaluator opens them and tells the
// listener where each identifier resolves.
void resolve_names(ast::Program& program, ScopeListener& listener);

// A piece of code on its own, in an outer scope that binds nothing: a
// function's parameters and body (a block or a lambda's expression), whose
// captures are told with the body as node; a class or a trait declaration.
// The listener of a tree taken as const changes none of its identifiers.
void resolve_function(ast::List<ast::Parameter> params, const ast::BlockStatement* body,
                      ScopeListener& listener);
void resolve_function(ast::List<ast::Parameter> params, const ast::Expr* body,
                      ScopeListener& listener);
void resolve_class(const ast::ClassDeclaration* declaration, ScopeListener& listener);
void resolve_trait(const ast::TraitDeclaration* declaration, ScopeListener& listener);
// One statement, in an outer scope that may bind any name besides what the
// statement binds there (a statement of the main program).
void resolve_statement(const ast::Stmt* statement, ScopeListener& listener);

} // namespace tevo::passes
