#pragma once

// How node trees are freed. Parents and children hold each other, and
// every node holds its document, so reference counting alone frees no
// tree. The module's state in the runtime's library states remembers
// (weakly) every node that may head a group of nodes that nothing else
// leads into, and a periodic check frees what nothing outside those
// trees reaches. The check collects the graph below the
// watched nodes (objects, lists, cells), counts the references each
// record gets from inside it against its strong count, marks what a
// record held from outside reaches, and breaks the links of every
// unmarked node: exactly the nodes that nothing but each other holds.
// A node kept alone still reaches its parent and document, since it
// keeps them marked.

#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/value.h"

#include <cstddef>

namespace tevo::stdlib::xml {

// `node` may head such a group from now on: a parsed document, a node the
// module made, a node whose parent changed. `made` is how many records
// the caller made; enough of them since the last check runs the next one
// here, so a caller that made any must hold in its own values whatever it
// still uses.
void watch_tree(NativeRuntime& runtime, const Value& node, size_t made = 0);

} // namespace tevo::stdlib::xml
