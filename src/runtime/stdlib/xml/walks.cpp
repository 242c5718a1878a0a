#include "runtime/stdlib/xml/walks.h"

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

// The parent links from a node upwards, one step at a time. A chain of
// parent links that comes back on itself (a script can write one) ends
// the walk: Brent's checkpoints find the loop without remembering the way.
class AncestorCursor {
public:
    explicit AncestorCursor(const Value& start) : m_current(start), m_checkpoint(start) {}

    // The next ancestor, or nothing at the top or on a loop.
    const Value* next() {
        if (m_done)
            return nullptr;
        const Value* parent = field(m_current, node_fields().parent);
        if (!parent || !parent->is(Kind::Object)) {
            m_done = true;
            return nullptr;
        }
        if (same_object(*parent, m_checkpoint)) {
            m_done = m_looped = true;
            return nullptr;
        }
        m_current = *parent;
        if (++m_steps == m_next_checkpoint) {
            m_checkpoint = m_current;
            m_next_checkpoint *= 2;
        }
        return &m_current;
    }
    bool looped() const { return m_looped; }

private:
    Value m_current;
    Value m_checkpoint;
    size_t m_steps = 0;
    size_t m_next_checkpoint = 1;
    bool m_done = false;
    bool m_looped = false;
};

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
                const std::vector<Value>& children = children_of(node);
                if (!children.empty() && m_entered.insert(node.record()).second)
                    m_stack.push_back({&children, 0});
            }
            return &node;
        }
        return nullptr;
    }

private:
    struct Frame {
        const std::vector<Value>* list;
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
    AncestorCursor up(target);
    DescendantCursor down(node);
    for (;;) {
        const Value* ancestor = up.next();
        if (!ancestor)
            break;
        if (same_object(*ancestor, node))
            return true;
        const Value* below = down.next();
        if (!below)
            return false;
        if (same_object(*below, target))
            return true;
    }
    if (!up.looped())
        return false;
    // Parent links that a script bent into a loop: the child lists decide.
    for (const Value* below = down.next(); below; below = down.next())
        if (same_object(*below, target))
            return true;
    return false;
}

} // namespace tevo::stdlib::xml
