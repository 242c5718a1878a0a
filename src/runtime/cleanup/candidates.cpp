// Which objects die with a set of values: the three counting passes of
// scope clean-up, which compare the references found among the values
// with the strong counts of the objects, shared cells and collection
// buffers they reach. A buffer or cell counts as the scope's own only when
// every holder of it was found, so that a copy-on-write buffer shared with
// a copy elsewhere keeps its objects alive. Objects' fields are not
// entered (except to protect what the preserved values reach), so the cost
// follows what the values hold, not the object graph behind them.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace tevo::cleanup {

namespace {

// The record a walk looks through: a shared cell or a collection buffer.
HeapObject* container_of(const Value& value) {
    switch (value.kind()) {
    case Kind::Cell:
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::ReadOnlyDict:
    case Kind::PairList:
    case Kind::Pair: return value.record();
    default: return nullptr;
    }
}

template <typename Visit>
void for_each_element(const Value& container, Visit&& visit) {
    switch (container.kind()) {
    case Kind::Cell: visit(cell_content(container)); break;
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag:
        for (const Value& item : array_items(container))
            visit(item);
        break;
    case Kind::Dict:
    case Kind::ReadOnlyDict:
        for (const auto& [key, item] : dict_buffer(container).entries)
            visit(item);
        break;
    case Kind::PairList:
        for (const auto& [key, item] : pair_list_items(container))
            visit(item);
        break;
    case Kind::Pair: visit(pair_record(container).value); break;
    default: break;
    }
}

// A cheap first look: can the values reach any object that answers
// `__demolish__` at all? Bounded, since cells can form cycles; when the
// bound is reached the answer is "maybe".
bool may_reach_demolishable(const std::vector<const Value*>& values) {
    constexpr int kBudget = 256;
    int budget = kBudget;
    std::vector<const Value*> stack(values.begin(), values.end());
    while (!stack.empty()) {
        const Value* value = stack.back();
        stack.pop_back();
        if (value->is(Kind::Object)) {
            if (value->as<ObjectValue>()->demolishable())
                return true;
            continue;
        }
        if (!container_of(*value))
            continue;
        if (--budget == 0)
            return true;
        for_each_element(*value, [&](const Value& item) { stack.push_back(&item); });
    }
    return false;
}

class Counts {
public:
    explicit Counts(const std::vector<const Value*>& values) : m_values(values) {}

    void protect(std::span<const Value> preserved) {
        absl::flat_hash_set<const HeapObject*> seen;
        std::vector<const Value*> stack;
        for (const Value& value : preserved)
            stack.push_back(&value);
        while (!stack.empty()) {
            const Value* value = stack.back();
            stack.pop_back();
            if (value->is(Kind::Object)) {
                auto* object = value->as<ObjectValue>();
                if (seen.insert(object).second) {
                    m_protected.insert(object);
                    for (const auto& [name, field] : object->fields)
                        stack.push_back(&field);
                }
            } else if (HeapObject* container = container_of(*value)) {
                if (seen.insert(container).second)
                    for_each_element(*value, [&](const Value& item) { stack.push_back(&item); });
            }
        }
    }

    // Pass 1: references to each cell and buffer.
    void count_containers() {
        walk(
            [&](const Value& value, HeapObject* container) {
                auto [entry, first] = m_holders.try_emplace(container, 0);
                ++entry->second;
                (void)value;
                return first;
            },
            [](ObjectValue*) {});
    }

    // Pass 2: references to each object, inside the containers held only
    // by the values.
    void count_objects() {
        absl::flat_hash_set<HeapObject*> entered;
        walk(
            [&](const Value&, HeapObject* container) {
                return owned(container) && entered.insert(container).second;
            },
            [&](ObjectValue* object) { ++m_objects[object]; });
    }

    // Pass 3: the objects found as often as they are held.
    std::vector<ObjectValue*> candidates() {
        std::vector<ObjectValue*> found;
        absl::flat_hash_set<ObjectValue*> listed;
        absl::flat_hash_set<HeapObject*> entered;
        walk(
            [&](const Value&, HeapObject* container) {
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
        std::vector<const Value*> stack;
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
            stack.push_back(*it);
        std::vector<const Value*> children;
        while (!stack.empty()) {
            const Value* value = stack.back();
            stack.pop_back();
            if (value->is(Kind::Object)) {
                at_object(value->as<ObjectValue>());
                continue;
            }
            HeapObject* container = container_of(*value);
            if (!container || !enter(*value, container))
                continue;
            children.clear();
            for_each_element(*value, [&](const Value& item) { children.push_back(&item); });
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(*it);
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
