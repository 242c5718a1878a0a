#pragma once

// The walks behind scope-exit clean-up.

#include "runtime/environment.h"
#include "runtime/object/object.h"

#include <span>
#include <vector>

namespace tevo::cleanup {

// Objects that answer `__demolish__` and whose every strong reference lies
// among `values` (directly, or inside shared cells and collection buffers
// that only those values hold), and that `preserved` does not reach
// through collections, cells and object fields. In the order the values
// reach them.
std::vector<ObjectValue*> demolish_candidates(const std::vector<const Value*>& values,
                                              std::span<const Value> preserved);

// Whether anything that `scope`'s own bindings do not account for can
// still reach the scope: a closure, Ref, class or task held elsewhere, or
// held by something that is itself reachable from elsewhere. `caller_holds`
// is how many handles the caller holds on the scope itself. Gives true
// when the graph is too large to look at.
// `work`, when given, receives the number of records looked at.
bool reachable_from_outside(Environment& scope, uint32_t caller_holds, size_t* work = nullptr);

} // namespace tevo::cleanup
