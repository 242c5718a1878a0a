#pragma once

// The name resolver: which names each scope the evaluator opens binds, in
// the order code running there binds them (a name's slot is its place in
// that order), and where each identifier finds its binding.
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
// Class field defaults are evaluated where no tree says, and are not
// resolved.

#include "common/symbol.h"
#include "front/ast.h"

#include <cstdint>
#include <optional>

namespace tevo::passes {

// Where an identifier finds its binding: `hops` scopes out from the use.
// `slot` is the name's slot in that scope, none when the scope only may
// hold the name (it may bind any name).
struct Resolution {
    uint32_t hops = 0;
    std::optional<uint32_t> slot;
};

class ScopeListener {
public:
    virtual ~ScopeListener() = default;
    // An identifier the evaluator looks up, and where; none when no scope
    // around it binds the name.
    virtual void identifier(ast::Identifier& identifier, std::optional<Resolution> where) = 0;
};

// Walks the program's scopes as the evaluator opens them and tells the
// listener where each identifier resolves.
void resolve_names(ast::Program& program, ScopeListener& listener);

} // namespace tevo::passes
