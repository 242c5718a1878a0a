#pragma once

// Reading and changing the shape of a node tree: siblings, insertion,
// removal, replacement and copies. Every change takes a child list out of
// its field, changes it in place and stores it back, so a loop of
// insertions costs time in proportion to its length. An insertion that
// would make a node its own ancestor changes nothing.

#include "runtime/stdlib/xml/nodes.h"

namespace tevo::stdlib::xml {

// The entry after or before the node in its parent's children, or Null.
Value next_sibling(const Value& node);
Value previous_sibling(const Value& node);

// The node leaves its parent's child list; its parent link becomes Null.
void detach_node(NativeRuntime& runtime, const Value& node);

// Puts `node` at `position` (clamped) among `target`'s children, after it
// has left its old parent.
void insert_child(NativeRuntime& runtime, const Value& target, const Value& node, size_t position);
void append_child(NativeRuntime& runtime, const Value& target, const Value& node);
void insert_before(NativeRuntime& runtime, const Value& target, const Value& node,
                   const Value& reference);
void remove_child(NativeRuntime& runtime, const Value& target, const Value& child);
void replace_child(NativeRuntime& runtime, const Value& target, const Value& new_child,
                   const Value& old_child);

// A detached copy with the same class, fields and id; `deep` copies the
// whole subtree, each copied child under its copied parent.
Value clone_node(NativeRuntime& runtime, const Value& node, bool deep);

} // namespace tevo::stdlib::xml
