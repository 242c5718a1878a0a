#include "runtime/stdlib/xml/tree_lifetime.h"

#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/value/owned_children.h"
#include "runtime/value/weak_holds.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace tevo::stdlib::xml {

namespace {

// A check costs the size of the live trees; waiting until as many records
// have been made again keeps its cost per made record constant. A check
// that finds little to free waits longer the next time, up to a few times
// the live size, so trees that only grow are looked at rarely while trees
// made and dropped in a loop still go soon.
constexpr size_t kMinimumMadeBetweenChecks = 1024;
constexpr size_t kMaxBackoff = 4;

// What a tree walk follows: nodes and the lists, cells and boxes their
// fields hold. Closures, classes and the rest hold from outside.
bool followed(RecordKind kind) {
    switch (kind) {
    case RecordKind::Object:
    case RecordKind::Cell:
    case RecordKind::Items:
    case RecordKind::Entries:
    case RecordKind::Pairs:
    case RecordKind::Pair:
    case RecordKind::Box: return true;
    default: return false;
    }
}

// An empty list (every new node shares a few) leads nowhere.
bool holds_nothing(HeapObject& record, RecordKind kind) {
    switch (kind) {
    case RecordKind::Items: return static_cast<ArrayBuffer&>(record).items.empty();
    case RecordKind::Entries: return static_cast<DictBuffer&>(record).entries.empty();
    case RecordKind::Pairs: return static_cast<PairListBuffer&>(record).pairs.empty();
    default: return false;
    }
}

// The records reachable from the watched nodes through objects, lists and
// cells, with the references each gets from inside.
class TreeGraph {
public:
    // `expected` records: the last graph's size, to grow once.
    explicit TreeGraph(size_t expected) {
        m_records.reserve(expected);
        m_edges.reserve(expected * 2);
        m_index.reserve(expected);
    }

    void add_root(ObjectValue* object) { add(object, RecordKind::Object); }

    void expand_all() {
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            m_records[i].first_edge = static_cast<uint32_t>(m_edges.size());
            expand(i);
        }
    }

    // The records that something outside the graph reaches, directly or
    // through other records.
    std::vector<bool> mark_reachable() const {
        std::vector<bool> reached(m_records.size(), false);
        std::vector<uint32_t> stack;
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            check_inside_count(*m_records[i].record, m_records[i].inside);
            if (m_records[i].record->strong_count() > m_records[i].inside) {
                reached[i] = true;
                stack.push_back(i);
            }
        }
        while (!stack.empty()) {
            uint32_t i = stack.back();
            stack.pop_back();
            uint32_t end = i + 1 < m_records.size() ? m_records[i + 1].first_edge
                                                    : static_cast<uint32_t>(m_edges.size());
            for (uint32_t e = m_records[i].first_edge; e < end; ++e) {
                uint32_t target = m_edges[e];
                if (!reached[target]) {
                    reached[target] = true;
                    stack.push_back(target);
                }
            }
        }
        return reached;
    }

    // Moves every field of the module's nodes among the records that
    // `keep` does not cover into `orphans`.
    template <typename Keep>
    size_t break_nodes(std::vector<Value>& orphans, Keep keep) {
        size_t broken = 0;
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            if (m_records[i].kind != RecordKind::Object || keep(i))
                continue;
            auto* object = static_cast<ObjectValue*>(m_records[i].record);
            if (!is_module_node(*object))
                continue;
            for (auto& [name, value] : object->fields)
                orphans.push_back(std::move(value));
            object->fields.clear();
            // Nothing reaches it to ask for the fields it would work out.
            object->fields_pending = false;
            ++broken;
        }
        return broken;
    }

    size_t size() const { return m_records.size(); }

private:
    struct Record {
        HeapObject* record;
        RecordKind kind;
        uint32_t inside = 0;
        uint32_t first_edge = 0;
    };

    uint32_t add(HeapObject* record, RecordKind kind) {
        auto [entry, inserted] =
            m_index.try_emplace(record, static_cast<uint32_t>(m_records.size()));
        if (inserted)
            m_records.push_back({record, kind});
        return entry->second;
    }

    void edge(HeapObject& record, RecordKind kind) {
        if (!followed(kind) || holds_nothing(record, kind))
            return;
        uint32_t target = add(&record, kind);
        ++m_records[target].inside;
        m_edges.push_back(target);
    }

    void expand(uint32_t i) {
        bool node = m_records[i].kind == RecordKind::Object;
        for_each_owned_child(*m_records[i].record, m_records[i].kind,
                             [&](HeapObject& child, RecordKind kind, const Value*) {
                                 if (node && kind == RecordKind::Items && child.strong_count() == 1)
                                     edges_through(child, kind);
                                 else
                                     edge(child, kind);
                             });
    }

    // A list in a node's field that nothing else holds lives and dies with
    // the node: its items count as the node's own references, which spares
    // the graph a record per child list.
    void edges_through(HeapObject& list, RecordKind kind) {
        for_each_owned_child(list, kind, [&](HeapObject& item, RecordKind item_kind, const Value*) {
            edge(item, item_kind);
        });
    }

    std::vector<Record> m_records;
    std::vector<uint32_t> m_edges;
    absl::flat_hash_map<HeapObject*, uint32_t> m_index;
};

// Kept in the runtime's library states. A check runs where a node-making
// call ends, when the caller's own values hold what it still uses; the
// links it breaks go to the deferred clean-up, which lets them go at the
// next statement boundary.
class NodeTrees {
public:
    // The runtime is going: nothing can reach any tree any more.
    ~NodeTrees() {
        break_every_tree();
        for (ObjectValue* object : m_watched)
            object->release_weak();
    }

    void watch(ObjectValue* object) {
        if (m_watched.insert(object).second)
            object->retain_weak();
    }

    // Whether enough has been made for the next check.
    bool made(size_t count) {
        m_made += count;
        return count > 0 && m_made >= m_next_check;
    }

    void collect_unreachable(std::vector<Value>& orphans) {
        TreeGraph graph = watched_graph();
        std::vector<bool> reached = graph.mark_reachable();
        size_t broken = graph.break_nodes(orphans, [&](uint32_t i) { return reached[i]; });
        forget_dead_records(m_watched);
        m_made = 0;
        bool freed_little = broken * 4 < graph.size();
        m_backoff = freed_little ? std::min(m_backoff * 2, kMaxBackoff) : 1;
        m_next_check = std::max(kMinimumMadeBetweenChecks, (graph.size() - broken) * m_backoff);
    }

    const Value empty_array = make_array(Kind::Array, {});
    const Value empty_pair_list = make_pair_list({});

private:
    // Every node reached from a watched one lets go of its fields. A node
    // is looked into once, since it is left without fields; any other
    // record that something besides this walk holds is remembered.
    void break_every_tree() {
        std::vector<Value> pending;
        absl::flat_hash_set<const HeapObject*> looked_into;
        // Empty lists and nodes already emptied (the document, a parent, a
        // sibling met again) lead to nothing left to break.
        auto leads_somewhere = [](const Value& value) {
            RecordKind kind = record_kind_of(value.kind());
            if (!followed(kind))
                return false;
            if (kind == RecordKind::Object) {
                const ObjectValue& object = *value.as<ObjectValue>();
                return !is_module_node(object) || !object.fields.empty();
            }
            return !holds_nothing(*value.record(), kind);
        };
        auto take_fields = [&](ObjectValue& object) {
            for (auto& [name, value] : object.fields)
                if (leads_somewhere(value))
                    pending.push_back(std::move(value));
            object.fields.clear();
            object.fields_pending = false;
        };
        for (ObjectValue* object : m_watched)
            if (object->is_alive() && is_module_node(*object))
                take_fields(*object);
        while (!pending.empty()) {
            Value value = std::move(pending.back());
            pending.pop_back();
            HeapObject* record = value.record();
            if (!record)
                continue;
            if (value.is(Kind::Object) && is_module_node(*value.as<ObjectValue>())) {
                take_fields(*value.as<ObjectValue>());
                continue;
            }
            if (record->strong_count() > 1 && !looked_into.insert(record).second)
                continue;
            for_each_owned_child(*record, record_kind_of(value.kind()),
                                 [&](HeapObject&, RecordKind, const Value* held) {
                                     if (held && leads_somewhere(*held))
                                         pending.push_back(*held);
                                 });
        }
    }

    TreeGraph watched_graph() {
        forget_dead_records(m_watched);
        TreeGraph graph(m_last_graph_size);
        for (ObjectValue* object : m_watched)
            graph.add_root(object);
        graph.expand_all();
        m_last_graph_size = graph.size();
        return graph;
    }

    absl::flat_hash_set<ObjectValue*> m_watched; // each with a weak hold
    size_t m_made = 0;
    size_t m_next_check = kMinimumMadeBetweenChecks;
    size_t m_backoff = 1;
    size_t m_last_graph_size = 0;
};

NodeTrees& trees_of(NativeRuntime& runtime) {
    return runtime.library_states().get<NodeTrees>();
}

} // namespace

Value empty_array(NativeRuntime& runtime) {
    return trees_of(runtime).empty_array;
}

Value empty_pair_list(NativeRuntime& runtime) {
    return trees_of(runtime).empty_pair_list;
}

void watch_tree(NativeRuntime& runtime, const Value& node, size_t made) {
    ObjectValue* object = object_of(node);
    if (!object)
        return;
    NodeTrees& trees = trees_of(runtime);
    // The check comes first: what the caller has just made is held by the
    // caller, so looking through it (a whole parsed document) would be
    // wasted.
    if (trees.made(made)) {
        std::vector<Value> orphans;
        trees.collect_unreachable(orphans);
        if (!orphans.empty())
            runtime.adopt_orphans(std::move(orphans));
    }
    trees.watch(object);
}

} // namespace tevo::stdlib::xml
