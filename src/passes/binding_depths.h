#pragma once

// Binding depths (pass 5): for each identifier, how many scopes out from
// the use the evaluator finds its binding. The evaluator goes straight to
// that scope and falls back to the search by name when the name is not
// bound there, so a depth may point at a scope that only might hold the
// name, but never past a scope that does.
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
// Class field defaults are evaluated where no tree says, and keep no depth.

#include "front/ast.h"

namespace tevo::optimizer {

void annotate_binding_depths(ast::Program& program);

} // namespace tevo::optimizer
