#include "runtime/stdlib/xml/walks.h"

#include "runtime/stdlib/sdk/parent_chain.h"

namespace tevo::stdlib::xml {

std::vector<Value> descendants(const Value& root) {
    std::vector<Value> found;
    walk_descendants(root, [&](const Value& node) {
        found.push_back(node);
        return true;
    });
    return found;
}

bool is_descendant_or_self(const Value& root, const Value& other) {
    if (!other.is(Kind::Object))
        return false;
    if (same_object(root, other))
        return true;
    bool found = false;
    walk_descendants(root, [&](const Value& node) {
        found = same_object(node, other);
        return !found;
    });
    return found;
}

namespace {

// The parent links from a node upwards (see parent_chain.h).
auto ancestors_of(const Value& node) {
    return ParentChainCursor(node, [](const Value& current) {
        const Value* parent = field(current, node_fields().parent);
        return parent ? *parent : Value();
    });
}

// Pre-order over a subtree, one node at a time (the same order and the
// same guard as walk_descendants).
class DescendantCursor {
public:
    explicit DescendantCursor(const Value& root) {
        if (root.is(Kind::Object)) {
            m_entered.insert(root.record());
            m_stack.push_back({&children_of(root), 0});
        }
    }

    const Value* next() {
        while (!m_stack.empty()) {
            Frame& top = m_stack.back();
            if (top.next == top.list->size()) {
                m_stack.pop_back();
                continue;
            }
            const Value& node = (*top.list)[top.next++];
            if (node.is(Kind::Object)) {
                const ArrayItems& children = children_of(node);
                if (!children.empty() && m_entered.insert(node.record()).second)
                    m_stack.push_back({&children, 0});
            }
            return &node;
        }
        return nullptr;
    }

private:
    struct Frame {
        const ArrayItems* list;
        size_t next;
    };
    absl::flat_hash_set<const HeapObject*> m_entered;
    std::vector<Frame> m_stack;
};

} // namespace

bool insertion_makes_cycle(const Value& target, const Value& node) {
    if (same_object(target, node))
        return true;
    // Upwards from the target or downwards through the node's subtree,
    // whichever ends first: a chain built from either end costs one step
    // per insertion. The DOM methods keep parent links and child lists in
    // step, so reaching the top settles it.
    auto up = ancestors_of(target);
    DescendantCursor down(node);
    if (std::optional<bool> met = meets_in_turn(up, down, target, node))
        return *met;
    // Parent links that a script bent into a loop: the child lists decide.
    for (const Value* below = down.next(); below; below = down.next())
        if (same_object(*below, target))
            return true;
    return false;
}

} // namespace tevo::stdlib::xml
