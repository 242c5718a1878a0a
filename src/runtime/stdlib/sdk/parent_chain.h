#pragma once

// The parent links of a tree of objects (XML nodes, widgets) from a node
// upwards, one step at a time. A script can write a chain of parent links
// that comes back on itself: reaching a node met before ends the walk,
// found with Brent's checkpoints so that the way need not be remembered.
// Every node of the chain is met before the walk ends.

#include "runtime/value/value.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace tevo::stdlib {

// `ParentOf(node)` gives the node's parent, or a value that is no Object
// at the top.
template <typename ParentOf>
class ParentChainCursor {
public:
    ParentChainCursor(const Value& start, ParentOf parent_of)
        : m_current(start), m_checkpoint(start), m_parent_of(std::move(parent_of)) {}

    // The next ancestor, or null at the top or on a loop.
    const Value* next() {
        if (m_done)
            return nullptr;
        Value parent = m_parent_of(m_current);
        if (!parent.is(Kind::Object)) {
            m_done = true;
            return nullptr;
        }
        if (m_checkpoint.is(Kind::Object) && parent.record() == m_checkpoint.record()) {
            m_done = m_looped = true;
            return nullptr;
        }
        m_current = std::move(parent);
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
    ParentOf m_parent_of;
    size_t m_steps = 0;
    size_t m_next_checkpoint = 1;
    bool m_done = false;
    bool m_looped = false;
};

// Whether `node` is `target` or one of its ancestors, with `up` the
// cursor over the ancestors of `target` and `down` one over the nodes
// below `node` (each with `next()`): a step of each in turn, so that the
// answer costs no more than the shorter of the two walks. Either walk
// ending settles it, for trees whose parent links and child lists are
// kept in step; nothing when the parent links came back on themselves.
template <typename Down, typename ParentOf>
std::optional<bool> meets_in_turn(ParentChainCursor<ParentOf>& up, Down& down, const Value& target,
                                  const Value& node) {
    auto same_object = [](const Value& a, const Value& b) {
        return a.is(Kind::Object) && b.is(Kind::Object) && a.record() == b.record();
    };
    for (;;) {
        const Value* ancestor = up.next();
        if (!ancestor)
            return up.looped() ? std::nullopt : std::optional<bool>(false);
        if (same_object(*ancestor, node))
            return true;
        const Value* below = down.next();
        if (!below)
            return false;
        if (same_object(*below, target))
            return true;
    }
}

} // namespace tevo::stdlib
