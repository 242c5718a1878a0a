// Which objects die with a set of values: the three counting passes of
// scope clean-up, which compare the references found among the values
// with the strong counts of the objects, shared cells and collection
// buffers they reach. A buffer or cell counts as the scope's own only when
// every holder of it was found, so that a copy-on-write buffer shared with
// a copy elsewhere keeps its objects alive. Objects' fields are not
// entered (except to protect what the preserved values reach), so the cost
// follows what the values hold, not the object graph behind them.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/owned_children.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace tevo::cleanup {

namespace {

// A record as a walk meets it.
struct Held {
    HeapObject* record;
    RecordKind kind;
};

// The records a walk looks through: shared cells and collection buffers.
bool is_container(RecordKind kind) {
    switch (kind) {
    case RecordKind::Cell:
    case RecordKind::Items:
    case RecordKind::Entries:
    case RecordKind::Pairs:
    case RecordKind::Pair: return true;
    default: return false;
    }
}

// Pushes the record `value` holds, when a walk follows it.
void push_record(const Value& value, std::vector<Held>& out) {
    visit_owned_value(value, [&](HeapObject& record, RecordKind kind, const Value*) {
        out.push_back({&record, kind});
    });
}

// Pushes the objects and containers that `container` holds, in order.
void push_elements(const Held& container, std::vector<Held>& out) {
    for_each_owned_child(*container.record, container.kind,
                         [&](HeapObject& record, RecordKind kind, const Value*) {
                             if (kind == RecordKind::Object || is_container(kind))
                                 out.push_back({&record, kind});
                         });
}

// A cheap first look: can the values reach any object that answers
// `__demolish__` at all? Bounded, since cells can form cycles; when the
// bound is reached the answer is "maybe".
bool may_reach_demolishable(const std::vector<const Value*>& values) {
    constexpr int kBudget = 256;
    int budget = kBudget;
    std::vector<Held> stack;
    for (const Value* value : values)
        push_record(*value, stack);
    while (!stack.empty()) {
        Held held = stack.back();
        stack.pop_back();
        if (held.kind == RecordKind::Object) {
            if (static_cast<ObjectValue*>(held.record)->demolishable())
                return true;
            continue;
        }
        if (!is_container(held.kind))
            continue;
        if (--budget == 0)
            return true;
        push_elements(held, stack);
    }
    return false;
}

class Counts {
public:
    explicit Counts(const std::vector<const Value*>& values) : m_values(values) {}

    void protect(std::span<const Value> preserved) {
        absl::flat_hash_set<const HeapObject*> seen;
        std::vector<Held> stack;
        for (const Value& value : preserved)
            push_record(value, stack);
        while (!stack.empty()) {
            Held held = stack.back();
            stack.pop_back();
            bool is_object = held.kind == RecordKind::Object;
            if (!(is_object || is_container(held.kind)) || !seen.insert(held.record).second)
                continue;
            if (is_object)
                m_protected.insert(static_cast<ObjectValue*>(held.record));
            push_elements(held, stack);
        }
    }

    // Pass 1: references to each cell and buffer.
    void count_containers() {
        walk(
            [&](HeapObject* container) {
                auto [entry, first] = m_holders.try_emplace(container, 0);
                ++entry->second;
                check_inside_count(*container, entry->second);
                return first;
            },
            [](ObjectValue*) {});
    }

    // Pass 2: references to each object, inside the containers held only
    // by the values.
    void count_objects() {
        absl::flat_hash_set<HeapObject*> entered;
        walk(
            [&](HeapObject* container) {
                return owned(container) && entered.insert(container).second;
            },
            [&](ObjectValue* object) { check_inside_count(*object, ++m_objects[object]); });
    }

    // Pass 3: the objects found as often as they are held.
    std::vector<ObjectValue*> candidates() {
        std::vector<ObjectValue*> found;
        absl::flat_hash_set<ObjectValue*> listed;
        absl::flat_hash_set<HeapObject*> entered;
        walk(
            [&](HeapObject* container) {
                return owned(container) && entered.insert(container).second;
            },
            [&](ObjectValue* object) {
                auto count = m_objects.find(object);
                if (count == m_objects.end() || count->second != object->strong_count())
                    return;
                if (!object->demolishable() || m_protected.contains(object))
                    return;
                if (listed.insert(object).second)
                    found.push_back(object);
            });
        return found;
    }

private:
    bool owned(HeapObject* container) const {
        auto count = m_holders.find(container);
        return count != m_holders.end() && count->second == container->strong_count();
    }

    // Depth-first over the values in order; `enter` decides at each
    // container whether to look inside, `at_object` sees each object met.
    template <typename Enter, typename AtObject>
    void walk(Enter&& enter, AtObject&& at_object) {
        std::vector<Held> stack;
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
            push_record(**it, stack);
        std::vector<Held> children;
        while (!stack.empty()) {
            Held held = stack.back();
            stack.pop_back();
            if (held.kind == RecordKind::Object) {
                at_object(static_cast<ObjectValue*>(held.record));
                continue;
            }
            if (!is_container(held.kind) || !enter(held.record))
                continue;
            children.clear();
            push_elements(held, children);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    const std::vector<const Value*>& m_values;
    absl::flat_hash_map<HeapObject*, uint32_t> m_holders;
    absl::flat_hash_map<ObjectValue*, uint32_t> m_objects;
    absl::flat_hash_set<ObjectValue*> m_protected;
};

} // namespace

std::vector<ObjectValue*> demolish_candidates(const std::vector<const Value*>& values,
                                              std::span<const Value> preserved) {
    if (!may_reach_demolishable(values))
        return {};
    Counts counts(values);
    counts.protect(preserved);
    counts.count_containers();
    counts.count_objects();
    return counts.candidates();
}

} // namespace tevo::cleanup
