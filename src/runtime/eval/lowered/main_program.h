#pragma once

// The main program on the fast path. Its statements run in the global
// scope, which declarations, imports, `eval` and the functions reading
// globals as free names all share: so the main program is not lowered as
// a whole. Each top-level statement that holds a loop is lowered when it is
// reached (the loop's own iteration and block scopes have known places; the
// global scope's names are free names, looked up as the tree walker looks
// them up; the loop's scopes keep their names in slots when they fit);
// every other statement, and one that lowering refuses, runs on the tree
// walker. Between statements the run goes on as the tree walker's
// statement list does.

#include "common/result.h"
#include "front/ast.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/environment.h"

namespace tevo {

class EvalRuntime;

namespace lowered {

class LoweredBody;
struct Stmt;

// The statements of a program's top level, run in its global scope.
Result<ControlFlow> run_main_program(EvalRuntime& runtime, ast::List<ast::Stmt*> statements,
                                     const EnvRef& global);

// A top-level statement lowered into the nodes of `nodes` (null when
// lowering refuses it), and whether the scopes it opens fit in slots and
// go back into them once made (lowering.cpp).
struct TopLevelStatement {
    const Stmt* statement = nullptr;
    bool in_slots = false;
    uint32_t slot_count = 0;
    bool returns_to_slots = false;
};
TopLevelStatement lower_top_level_statement(EvalRuntime& runtime, LoweredBody& nodes,
                                            const ast::Stmt* source);

} // namespace lowered
} // namespace tevo
