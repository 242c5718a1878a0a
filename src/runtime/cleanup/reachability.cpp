// Whether a scope that is being left (or that waits for its clean-up), or
// an object that may lie in a cycle, can still be reached. The graph
// behind it is collected (closures, classes, traits, methods, objects with
// their fields, Refs, cells and buffers, and the scopes below the scope),
// the references each record receives from inside that graph are counted,
// and every record with more strong holders than that is held from
// outside. The root is reachable when such a record leads to it. Scopes
// that are not the root scope or below it are not entered: whatever they
// hold that reaches the root shows up as an outside holder of something in
// the graph.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>

namespace tevo::cleanup {

namespace {

constexpr size_t kMaxRecords = 200000;

enum class Node : uint8_t {
    Scope,
    Cell,
    Array,
    Dict,
    PairList,
    Pair,
    Function,
    Body,
    Method,
    Class,
    Trait,
    Object,
    Ref,
    Iterator,
    Box,
    Lazy,
    Leaf,
};

Node node_of(Kind kind) {
    switch (kind) {
    case Kind::Cell: return Node::Cell;
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag: return Node::Array;
    case Kind::Dict:
    case Kind::ReadOnlyDict: return Node::Dict;
    case Kind::PairList: return Node::PairList;
    case Kind::Pair: return Node::Pair;
    case Kind::Function: return Node::Function;
    case Kind::Method: return Node::Method;
    case Kind::Iterator: return Node::Iterator;
    case Kind::UserClass: return Node::Class;
    case Kind::Trait: return Node::Trait;
    case Kind::Object: return Node::Object;
    case Kind::Ref:
    case Kind::AliasRef: return Node::Ref;
    case Kind::WeakBox: return Node::Box;
    default: return Node::Leaf; // scalars, texts, native names, weak handles, tasks
    }
}

class Graph {
public:
    explicit Graph(Environment& scope)
        : m_root(&scope), m_root_node(Node::Scope), m_scope(&scope) {}
    explicit Graph(ObjectValue& object)
        : m_root(&object), m_root_node(Node::Object), m_scope(nullptr) {}

    bool reachable(uint32_t caller_holds) {
        add(m_root, m_root_node);
        for (size_t next = 0; next < m_records.size(); ++next) {
            if (m_records.size() > kMaxRecords) {
                m_too_large = true;
                return true;
            }
            m_records[next].edges_begin = static_cast<uint32_t>(m_edges.size());
            expand(next);
            m_records[next].edges_end = static_cast<uint32_t>(m_edges.size());
        }
        // Records held from outside the graph, then everything they reach.
        std::vector<uint32_t> stack;
        std::vector<bool>& reached = m_reached;
        reached.assign(m_records.size(), false);
        for (uint32_t i = 0; i < m_records.size(); ++i) {
            uint32_t strong = m_records[i].record->strong_count();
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
            if (m_reached[i] || m_records[i].node != Node::Object)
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
    struct Record {
        HeapObject* record;
        Node node;
        uint32_t inside = 0; // references from records of the graph
        // Its edges: m_edges[edges_begin, edges_end).
        uint32_t edges_begin = 0;
        uint32_t edges_end = 0;
    };

    uint32_t add(HeapObject* record, Node node) {
        // The record met last again: the class of each object in a row.
        if (record == m_last_added)
            return m_last_index;
        auto [entry, inserted] =
            m_index.try_emplace(record, static_cast<uint32_t>(m_records.size()));
        if (inserted)
            m_records.push_back({record, node});
        m_last_added = record;
        m_last_index = entry->second;
        return entry->second;
    }

    void edge([[maybe_unused]] size_t from, HeapObject* record, Node node) {
        if (!record || node == Node::Leaf)
            return;
        link(add(record, node));
    }

    // The edges of the record being expanded lie together: expand() sees
    // the records in order.
    void link(uint32_t to) {
        ++m_records[to].inside;
        m_edges.push_back(to);
    }

    void edge(size_t from, const Value& value) {
        Node node = node_of(value.kind());
        if (node == Node::Leaf)
            return;
        HeapObject* record = value.record();
        // A collection buffer, cell or object that this value alone holds
        // is met once, by this edge (unless it is the root, met first):
        // it needs no entry in the index, which most records of a large
        // graph (a loaded table's rows) are.
        if (record->strong_count() == 1 && only_values_hold(node) && record != m_root) {
            m_records.push_back({record, node});
            link(static_cast<uint32_t>(m_records.size() - 1));
            return;
        }
        edge(from, record, node);
    }

    // Whether only values (bindings, elements, fields) hold records of
    // this kind, never a record's typed field.
    static bool only_values_hold(Node node) {
        switch (node) {
        case Node::Cell:
        case Node::Array:
        case Node::Dict:
        case Node::PairList:
        case Node::Pair:
        case Node::Object: return true;
        default: return false;
        }
    }

    bool below_scope(const Environment* scope) const {
        for (const Environment* current = scope; current; current = current->parent())
            if (current == m_scope)
                return true;
        return false;
    }

    void expand(size_t i) {
        HeapObject* record = m_records[i].record;
        switch (m_records[i].node) {
        case Node::Scope: {
            auto* scope = static_cast<Environment*>(record);
            if (!below_scope(scope))
                return; // not entered: see the file comment
            if (scope != m_scope)
                edge(i, scope->parent(), Node::Scope);
            for (const Binding& binding : scope->bindings())
                edge(i, binding.value);
            if (LazyBindings* lazy = scope->lazy_bindings()) {
                edge(i, lazy, Node::Lazy);
            }
            return;
        }
        case Node::Lazy:
            static_cast<LazyBindings*>(record)->for_each_value(
                [&](const Value& value) { edge(i, value); });
            return;
        case Node::Cell: edge(i, static_cast<CellRecord*>(record)->content); return;
        case Node::Array:
            for (const Value& item : static_cast<ArrayBuffer*>(record)->items)
                edge(i, item);
            return;
        case Node::Dict:
            for (const auto& [key, item] : static_cast<DictBuffer*>(record)->entries)
                edge(i, item);
            return;
        case Node::PairList:
            for (const auto& [key, item] : static_cast<PairListBuffer*>(record)->pairs)
                edge(i, item);
            return;
        case Node::Pair: edge(i, static_cast<PairRecord*>(record)->value); return;
        case Node::Box: edge(i, static_cast<BoxRecord*>(record)->boxed); return;
        case Node::Function: {
            auto* function = static_cast<FunctionValue*>(record);
            edge(i, function->env.get(), Node::Scope);
            edge(i, function->body.get(), Node::Body);
            edge(i, function->method.get(), Node::Method);
            return;
        }
        case Node::Body:
            edge(i, static_cast<FunctionBody*>(record)->forwarded.get(), Node::Function);
            return;
        case Node::Method: {
            auto* method = static_cast<MethodValue*>(record);
            edge(i, method->function.get(), Node::Function);
            edge(i, method->receiver);
            return;
        }
        case Node::Class: {
            auto* klass = static_cast<UserClassValue*>(record);
            edge(i, klass->parent.get(), Node::Class);
            for (const Ref<TraitValue>& trait : klass->body().traits)
                edge(i, trait.get(), Node::Trait);
            for (const auto& [name, method] : klass->body().methods)
                edge(i, method.get(), Node::Method);
            for (const auto& [name, method] : klass->body().static_methods)
                edge(i, method.get(), Node::Method);
            for (const auto& [name, nested] : klass->body().nested_classes)
                edge(i, nested);
            edge(i, klass->body().scope.get(), Node::Scope);
            edge(i, klass->body().nested_scope.get(), Node::Scope);
            return;
        }
        case Node::Trait: {
            auto* trait = static_cast<TraitValue*>(record);
            for (const auto& [name, method] : trait->methods)
                edge(i, method.get(), Node::Method);
            edge(i, trait->scope.get(), Node::Scope);
            return;
        }
        case Node::Object: {
            auto* object = static_cast<ObjectValue*>(record);
            edge(i, object->klass.get(), Node::Class);
            for (const auto& [name, field] : object->fields)
                edge(i, field);
            edge(i, object->base);
            return;
        }
        case Node::Ref: {
            auto* target = static_cast<LvalueRef*>(record);
            if (target->form == LvalueRef::Form::Expression)
                edge(i, target->scope.get(), Node::Scope);
            return;
        }
        case Node::Iterator:
            for (const Value& item : static_cast<IteratorState*>(record)->items)
                edge(i, item);
            return;
        case Node::Leaf: return;
        }
    }

    HeapObject* m_root;
    Node m_root_node;
    Environment* m_scope; // the root scope, if the root is one
    bool m_too_large = false;
    std::vector<Record> m_records;
    std::vector<uint32_t> m_edges;
    HeapObject* m_last_added = nullptr;
    uint32_t m_last_index = 0;
    std::vector<bool> m_reached;
    absl::flat_hash_map<HeapObject*, uint32_t> m_index;
};

} // namespace

bool may_lead_back(const Environment& scope) {
    auto at_or_below = [&](const Environment* captured) {
        for (; captured; captured = captured->parent())
            if (captured == &scope)
                return true;
        return false;
    };
    for (const Binding& binding : scope.bindings()) {
        const Value& value = binding.value;
        switch (value.kind()) {
        case Kind::Function:
            if (at_or_below(value.as<FunctionValue>()->env.get()))
                return true;
            break;
        case Kind::UserClass:
            if (at_or_below(value.as<UserClassValue>()->body().scope.get()))
                return true;
            break;
        case Kind::Trait:
            if (at_or_below(value.as<TraitValue>()->scope.get()))
                return true;
            break;
        default:
            if (node_of(value.kind()) != Node::Leaf)
                return true;
        }
    }
    // A method scope's receiver, held before its name is looked up.
    bool holds_record = false;
    if (const LazyBindings* lazy = scope.lazy_bindings())
        lazy->for_each_value(
            [&](const Value& value) { holds_record |= node_of(value.kind()) != Node::Leaf; });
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

std::vector<ObjectValue*> handles_in_unreachable_cycle(ObjectValue& object, size_t* work) {
    Graph graph(object);
    bool reachable = graph.reachable(0);
    if (work)
        *work = graph.size();
    if (reachable)
        return {};
    return graph.unreached_handles();
}

} // namespace tevo::cleanup
