#pragma once

// Walks over node trees, all with explicit stacks: a chain of a million
// nested elements costs memory, never the call stack. A node is entered
// once per walk, so child lists that a script wrote to hold a node twice,
// or one of its ancestors, cannot make a walk repeat or run forever.

#include "runtime/stdlib/xml/nodes.h"

#include <absl/container/flat_hash_set.h>
#include <vector>

namespace tevo::stdlib::xml {

// The descendants of `root` in pre-order (each node, then its children's
// subtrees in list order), `root` excluded. `visit(node)` sees each one
// and returns false to end the walk; `enter(node)` says whether the walk
// goes into that node's children. Nothing may change the tree meanwhile.
template <typename Visit, typename Enter>
void walk_descendants(const Value& root, Visit visit, Enter enter) {
    struct Frame {
        const ArrayItems* list;
        size_t next;
    };
    absl::flat_hash_set<const HeapObject*> entered;
    std::vector<Frame> stack;
    if (root.is(Kind::Object)) {
        entered.insert(root.record());
        stack.push_back({&children_of(root), 0});
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.list->size()) {
            stack.pop_back();
            continue;
        }
        const Value& node = (*top.list)[top.next++];
        if (!visit(node))
            return;
        if (!node.is(Kind::Object))
            continue;
        const ArrayItems& children = children_of(node);
        if (!children.empty() && enter(node) && entered.insert(node.record()).second)
            stack.push_back({&children, 0});
    }
}

template <typename Visit>
void walk_descendants(const Value& root, Visit visit) {
    walk_descendants(root, visit, [](const Value&) { return true; });
}

// Every descendant in pre-order (`root` excluded).
std::vector<Value> descendants(const Value& root);

// Whether `other` is `root` or one of its descendants.
bool is_descendant_or_self(const Value& root, const Value& other);

// Whether making `node` a child of `target` would make a node its own
// ancestor: `target` is `node` or lies below it.
bool insertion_makes_cycle(const Value& target, const Value& node);

} // namespace tevo::stdlib::xml
