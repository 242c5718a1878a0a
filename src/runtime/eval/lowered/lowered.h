#pragma once

// The fast path of function calls: a function body lowered once, at its
// first call, into nodes that hold the operation to run as a function
// pointer and every local name resolved to its place (how many scopes up,
// which binding of that scope). Scopes, clean-up and every hook of the tree
// walker stay as they are; what lowering saves is the dispatch and the name
// walks. Lowering refuses a body it cannot prove to run exactly as the tree
// walker runs it, and such a body stays with the tree walker.

#include "common/result.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/environment.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <vector>

namespace tevo {

class EvalRuntime;
struct FunctionValue;

namespace lowered {

class LoweredBody;
struct Frame;

// A scope on the stack of calling scopes: an Environment, or the frame of a
// lowered call that keeps its locals in slots and makes its Environment
// only when one is asked for.
struct CallerScopeEntry {
    EnvRef scope;
    Frame* frame = nullptr;
};

struct LoweredBodies;

// The entry's Environment, made now for a frame that has none yet, for
// code that may read any name in it (an eval's text).
EnvRef scope_of(LoweredBodies& bodies, const CallerScopeEntry& entry);

// Per runtime: whether calls take the fast path, and the lowered bodies by
// the tree node they were lowered from, so that every function made from
// one declaration shares one, or its refusal. An entry lives as long as the
// tree it was lowered from: a closure made anew on every call is lowered
// once, not once per closure. While the tree lives its nodes are never
// reused, so an entry of a live tree is the node's own.
struct LoweredBodies {
    struct Entry {
        std::weak_ptr<ast::Program> tree;
        std::shared_ptr<const LoweredBody> body; // null: refused
    };
    bool enabled = true;
    // Whether the main program's statement running now runs lowered.
    bool top_level_statement_lowered = false;
    absl::flat_hash_map<const void*, Entry> by_node;
    size_t purge_at = 64; // entries whose trees are gone are dropped then
    // The frames running now that keep names in cells (see Frame).
    std::vector<Frame*> frames_with_cells;
};

// Whether calls take the fast path in a new runtime: yes, unless the
// environment variable TEVO_FAST_PATH is "off" (for comparing the two).
bool enabled_by_default();

// The lowered body of the function, which the function's body holds; null
// when the fast path is off or lowering refuses the body (async functions
// among them).
const LoweredBody* body_for(EvalRuntime& runtime, const FunctionValue& function);

// Whether a call of the value (a Function or a Method) runs its body
// lowered: the answer its first call gives, lowering the body now if no
// call has yet. Anything else is not lowered.
bool runs_lowered(EvalRuntime& runtime, const Value& callable);

// Runs a lowered body in the call scope its parameters were bound in, with
// the outcome the tree walker gives.
Result<ControlFlow> run_body(EvalRuntime& runtime, const LoweredBody& body,
                             const EnvRef& call_scope);

} // namespace lowered
} // namespace tevo
