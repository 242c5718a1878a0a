// Whether a scope that is being left (or that waits for its clean-up), or
// an object that may lie in a cycle, can still be reached. The graph
// behind it is collected (closures, classes, traits, methods, objects with
// their fields, Refs, cells and buffers, and the scopes below the scope),
// the references each record receives from inside that graph are counted,
// and every record with more strong holders than that is held from
// outside. The root is reachable when such a record leads to it. Scopes
// that are not the root scope or below it are entered only when they are
// a call's or block's scope (not a program's or module's top scope, which
// its run keeps) and every holder they have lies in the graph (a call's
// scope that a closure in the graph alone captured): whatever the others
// hold that reaches the root shows up as an outside holder of something in
// the graph, and entering them would walk the program's shared scopes.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/owned_children.h"

#include <absl/container/flat_hash_map.h>
#include <utility>
#include <vector>

namespace tevo::cleanup {

namespace {

constexpr size_t kMaxRecords = 200000;

struct Record {
    HeapObject* record;
    RecordKind kind;
    uint32_t inside = 0; // references from records of the graph
    // Its edges: edges[edges_begin, edges_end).
    uint32_t edges_begin = 0;
    uint32_t edges_end = 0;
};

// A walk's working lists. Most walks are small and come often (a pending
// scope is looked at every few hundred statements), and making the lists
// anew cost a fifth of such a walk: the lists of the last walk on a thread
// are kept for the next, unless they grew large.
struct GraphLists {
    static constexpr size_t kKeptRecords = 4096;

    std::vector<Record> records;
    std::vector<uint32_t> edges;
    std::vector<uint32_t> outer_scopes; // met, not entered (yet)
    std::vector<bool> reached;
    absl::flat_hash_map<HeapObject*, uint32_t> index;

    static GraphLists take() { return std::exchange(t_spare, {}); }
    static void give_back(GraphLists lists) {
        if (lists.records.capacity() > kKeptRecords || t_spare.records.capacity() != 0)
            return;
        lists.records.clear();
        lists.edges.clear();
        lists.outer_scopes.clear();
        lists.reached.clear();
        lists.index.clear();
        t_spare = std::move(lists);
    }

private:
    static thread_local GraphLists t_spare;
};

thread_local GraphLists GraphLists::t_spare;

class Graph {
public:
    explicit Graph(Environment& scope)
        : m_root(&scope), m_root_kind(RecordKind::Scope), m_scope(&scope) {}
    explicit Graph(ObjectValue& object)
        : m_root(&object), m_root_kind(RecordKind::Object), m_scope(nullptr) {}
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph() { GraphLists::give_back(std::move(m_lists)); }

    bool reachable(uint32_t caller_holds) {
        add(m_root, m_root_kind);
        for (size_t next = 0;;) {
            for (; next < m_records.size(); ++next) {
                if (m_records.size() > kMaxRecords) {
                    m_too_large = true;
                    return true;
                }
                if (!enters(next)) {
                    m_outer_scopes.push_back(static_cast<uint32_t>(next));
                    continue;
                }
                expand(next);
            }
            if (!enter_outer_scopes_held_inside())
                break;
        }
        // Records held from outside the graph, then everything they reach.
        std::vector<uint32_t> stack;
        std::vector<bool>& reached = m_reached;
        reached.assign(m_records.size(), false);
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            uint32_t strong = m_records[i].record->strong_count();
            check_inside_count(*m_records[i].record, m_records[i].inside);
            uint32_t outside = strong > m_records[i].inside ? strong - m_records[i].inside : 0;
            if (i == 0)
                outside -= std::min(outside, caller_holds);
            if (outside > 0) {
                reached[i] = true;
                stack.push_back(i);
            }
        }
        while (!stack.empty()) {
            uint32_t i = stack.back();
            stack.pop_back();
            if (i == 0)
                return true;
            for (uint32_t e = m_records[i].edges_begin; e < m_records[i].edges_end; ++e) {
                uint32_t target = m_edges[e];
                if (!reached[target]) {
                    reached[target] = true;
                    stack.push_back(target);
                }
            }
        }
        return false;
    }

    size_t size() const { return m_records.size(); }
    // After reachable() found the root unreachable: the handles that
    // nothing held from outside reaches either.
    std::vector<ObjectValue*> unreached_handles() const {
        std::vector<ObjectValue*> found;
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            if (m_reached[i] || m_records[i].kind != RecordKind::Object)
                continue;
            auto* object = static_cast<ObjectValue*>(m_records[i].record);
            if (object->demolishable() && object->demolished_only_in_collections)
                found.push_back(object);
        }
        return found;
    }
    // Whether the scope's bindings lead back to it (a cycle), as far as the
    // graph was looked at.
    bool leads_back() const { return m_too_large || m_records[0].inside > 0; }

private:
    uint32_t add(HeapObject* record, RecordKind kind) {
        // The record met last again: the class of each object in a row.
        if (record == m_last_added)
            return m_last_index;
        auto [entry, inserted] =
            m_index.try_emplace(record, static_cast<uint32_t>(m_records.size()));
        if (inserted)
            m_records.push_back({record, kind});
        m_last_added = record;
        m_last_index = entry->second;
        return entry->second;
    }

    // The edges of the record being expanded lie together: expand() sees
    // the records in order.
    void link(uint32_t to) {
        ++m_records[to].inside;
        m_edges.push_back(to);
    }

    void edge(HeapObject& record, RecordKind kind) {
        // A collection buffer, cell or object that one value alone holds
        // is met once, by this edge (unless it is the root, met first):
        // it needs no entry in the index, which most records of a large
        // graph (a loaded table's rows) are.
        if (record.strong_count() == 1 && only_values_hold(kind) && &record != m_root) {
            m_records.push_back({&record, kind});
            link(static_cast<uint32_t>(m_records.size() - 1));
            return;
        }
        link(add(&record, kind));
    }

    // Whether only values (bindings, elements, fields) hold records of
    // this kind, never a record's typed field.
    static bool only_values_hold(RecordKind kind) {
        switch (kind) {
        case RecordKind::Cell:
        case RecordKind::Items:
        case RecordKind::Entries:
        case RecordKind::Pairs:
        case RecordKind::Pair:
        case RecordKind::Object: return true;
        default: return false;
        }
    }

    bool below_scope(const Environment* scope) const {
        for (const Environment* current = scope; current; current = current->parent())
            if (current == m_scope)
                return true;
        return false;
    }

    bool enters(size_t i) const {
        return m_records[i].kind != RecordKind::Scope ||
               below_scope(static_cast<Environment*>(m_records[i].record));
    }

    void expand(size_t i) {
        m_records[i].edges_begin = static_cast<uint32_t>(m_edges.size());
        for_each_owned_child(*m_records[i].record, m_records[i].kind,
                             [&](HeapObject& child, RecordKind child_kind, const Value*) {
                                 edge(child, child_kind);
                             });
        m_records[i].edges_end = static_cast<uint32_t>(m_edges.size());
    }

    // Enters the scopes outside the root's whose every holder the graph
    // has met by now (see the file comment); whether there were any.
    // What they lead to is expanded next, and may hold the last holder of
    // another such scope.
    bool enter_outer_scopes_held_inside() {
        bool entered = false;
        std::erase_if(m_outer_scopes, [&](uint32_t i) {
            if (m_records[i].record->strong_count() != m_records[i].inside ||
                !static_cast<Environment*>(m_records[i].record)->parent())
                return false;
            expand(i);
            entered = true;
            return true;
        });
        return entered;
    }

    HeapObject* m_root;
    RecordKind m_root_kind;
    Environment* m_scope; // the root scope, if the root is one
    bool m_too_large = false;
    GraphLists m_lists = GraphLists::take();
    std::vector<Record>& m_records = m_lists.records;
    std::vector<uint32_t>& m_edges = m_lists.edges;
    std::vector<uint32_t>& m_outer_scopes = m_lists.outer_scopes;
    std::vector<bool>& m_reached = m_lists.reached;
    absl::flat_hash_map<HeapObject*, uint32_t>& m_index = m_lists.index;
    HeapObject* m_last_added = nullptr;
    uint32_t m_last_index = 0;
};

} // namespace

bool may_lead_back(const Environment& scope) {
    // A call's scope that the closure alone holds (the scope of the call
    // that made it) is entered by the walk, and may bind a closure of
    // `scope`.
    auto may_reach = [&](const Environment* captured) {
        if (captured && captured->strong_count() == 1 && captured->parent())
            return true;
        for (; captured; captured = captured->parent())
            if (captured == &scope)
                return true;
        return false;
    };
    for (const Binding& binding : scope.bindings()) {
        const Value& value = binding.value;
        switch (value.kind()) {
        case Kind::Function:
            if (may_reach(value.as<FunctionValue>()->env.get()))
                return true;
            break;
        case Kind::UserClass:
            if (may_reach(value.as<UserClassValue>()->body().scope.get()))
                return true;
            break;
        case Kind::Trait:
            if (may_reach(value.as<TraitValue>()->scope.get()))
                return true;
            break;
        default:
            if (record_kind_of(value.kind()) != RecordKind::Leaf)
                return true;
        }
    }
    // A method scope's receiver, held before its name is looked up.
    bool holds_record = false;
    if (const LazyBindings* lazy = scope.lazy_bindings())
        lazy->for_each_value([&](const Value& value) {
            holds_record |= record_kind_of(value.kind()) != RecordKind::Leaf;
        });
    return holds_record;
}

bool reachable_from_outside(Environment& scope, uint32_t caller_holds, size_t* work,
                            bool* leads_back) {
    Graph graph(scope);
    bool reachable = graph.reachable(caller_holds);
    if (work)
        *work = graph.size();
    if (leads_back)
        *leads_back = graph.leads_back();
    return reachable;
}

std::optional<std::vector<ObjectValue*>> handles_in_unreachable_cycle(ObjectValue& object,
                                                                      size_t* work) {
    Graph graph(object);
    bool reachable = graph.reachable(0);
    if (work)
        *work = graph.size();
    if (reachable)
        return std::nullopt;
    return graph.unreached_handles();
}

} // namespace tevo::cleanup
