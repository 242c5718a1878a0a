#include "runtime/stdlib/xml/tree_lifetime.h"

#include "runtime/runtime_inner.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace tevo::stdlib::xml {

namespace {

// A check costs the size of the live trees; waiting until as many records
// have been made again keeps its cost per made record constant.
constexpr size_t kMinimumMadeBetweenChecks = 1024;

enum class RecordKind : uint8_t { object, cell, items, entries, pairs, pair, box, leaf };

RecordKind record_kind(Kind kind) {
    switch (kind) {
    case Kind::Object: return RecordKind::object;
    case Kind::Cell: return RecordKind::cell;
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag: return RecordKind::items;
    case Kind::Dict:
    case Kind::ReadOnlyDict: return RecordKind::entries;
    case Kind::PairList: return RecordKind::pairs;
    case Kind::Pair: return RecordKind::pair;
    case Kind::WeakBox: return RecordKind::box;
    default: return RecordKind::leaf; // closures, classes and the rest hold from outside
    }
}

// The records reachable from the watched nodes through objects, lists and
// cells, with the references each gets from inside.
class TreeGraph {
public:
    void add_root(ObjectValue* object) { add(object, RecordKind::object); }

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
            if (m_records[i].kind != RecordKind::object || keep(i))
                continue;
            auto* object = static_cast<ObjectValue*>(m_records[i].record);
            if (!is_module_node(*object))
                continue;
            for (auto& [name, value] : object->fields)
                orphans.push_back(std::move(value));
            object->fields.clear();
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
        auto [entry, inserted] = m_index.try_emplace(record, static_cast<uint32_t>(m_records.size()));
        if (inserted)
            m_records.push_back({record, kind});
        return entry->second;
    }

    void edge(const Value& value) {
        RecordKind kind = record_kind(value.kind());
        if (kind == RecordKind::leaf || !value.record())
            return;
        uint32_t target = add(value.record(), kind);
        ++m_records[target].inside;
        m_edges.push_back(target);
    }

    void expand(uint32_t i) {
        HeapObject* record = m_records[i].record;
        switch (m_records[i].kind) {
        case RecordKind::object: {
            auto* object = static_cast<ObjectValue*>(record);
            for (const auto& [name, value] : object->fields)
                edge(value);
            edge(object->base);
            return;
        }
        case RecordKind::cell: edge(static_cast<CellRecord*>(record)->content); return;
        case RecordKind::items:
            for (const Value& item : static_cast<ArrayBuffer*>(record)->items)
                edge(item);
            return;
        case RecordKind::entries:
            for (const auto& [key, item] : static_cast<DictBuffer*>(record)->entries)
                edge(item);
            return;
        case RecordKind::pairs:
            for (const auto& [key, item] : static_cast<PairListBuffer*>(record)->pairs)
                edge(item);
            return;
        case RecordKind::pair: edge(static_cast<PairRecord*>(record)->value); return;
        case RecordKind::box: edge(static_cast<BoxRecord*>(record)->boxed); return;
        case RecordKind::leaf: return;
        }
    }

    std::vector<Record> m_records;
    std::vector<uint32_t> m_edges;
    absl::flat_hash_map<HeapObject*, uint32_t> m_index;
};

class NodeTrees final : public CycleWatcher {
public:
    ~NodeTrees() override {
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
        return m_made >= m_next_check;
    }

    void collect_unreachable(std::vector<Value>& orphans) override {
        TreeGraph graph = watched_graph();
        std::vector<bool> reached = graph.mark_reachable();
        size_t broken = graph.break_nodes(orphans, [&](uint32_t i) { return reached[i]; });
        forget_dead();
        m_made = 0;
        m_next_check = std::max(kMinimumMadeBetweenChecks, graph.size() - broken);
    }

    void release_all(std::vector<Value>& orphans) override {
        TreeGraph graph = watched_graph();
        graph.break_nodes(orphans, [](uint32_t) { return false; });
    }

private:
    TreeGraph watched_graph() {
        forget_dead();
        TreeGraph graph;
        for (ObjectValue* object : m_watched)
            graph.add_root(object);
        graph.expand_all();
        return graph;
    }

    void forget_dead() {
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            ObjectValue* object = *it;
            if (object->is_alive()) {
                ++it;
                continue;
            }
            m_watched.erase(it++);
            object->release_weak();
        }
    }

    absl::flat_hash_set<ObjectValue*> m_watched; // each with a weak hold
    size_t m_made = 0;
    size_t m_next_check = kMinimumMadeBetweenChecks;

public:
    const Value empty_array = make_array(Kind::Array, {});
    const Value empty_pair_list = make_pair_list({});
};

NodeTrees& trees_of(Runtime& runtime) {
    return runtime.inner().deferred_cleanup.queue->watcher<NodeTrees>();
}

} // namespace

Value empty_array(Runtime& runtime) {
    return trees_of(runtime).empty_array;
}

Value empty_pair_list(Runtime& runtime) {
    return trees_of(runtime).empty_pair_list;
}

void watch_tree(Runtime& runtime, const Value& node, size_t made) {
    ObjectValue* object = object_of(node);
    if (!object)
        return;
    DeferredCleanup& queue = *runtime.inner().deferred_cleanup.queue;
    NodeTrees& trees = trees_of(runtime);
    trees.watch(object);
    if (trees.made(made))
        queue.request_watch();
}

} // namespace tevo::stdlib::xml
