/*
 * Looks up, defines and assigns names along a chain of scopes, and empties a scope that only its
 * own functions, classes and traits keep alive. A lookup asks a scope's bindings, then its lazy
 * names, then goes on to the parent, or straight to a remembered scope where free names are kept.
 * The search for a free name marks the scopes it passes over, and a marked scope announces new or
 * replaced bindings, which could make such a memory wrong. Past kIndexThreshold bindings an index
 * of positions answers instead of a scan, and it has to change together with the list.
 */
#include "runtime/value/environment.h"

#include "runtime/value/binding_place.h"
#include "runtime/value/class_records.h"
#include "runtime/value/function.h"
#include "runtime/value/name_lookup.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo {

namespace {

TevoCoreError undeclared(Symbol name) {
    return TevoCoreError::runtime(fmt::format("use of undeclared identifier '{}'", name.view()));
}

TevoCoreError immutable(Symbol name) {
    return TevoCoreError::runtime(
        fmt::format("cannot assign to immutable binding '{}'", name.view()));
}

TevoCoreError unassignable(Symbol name) {
    return TevoCoreError::runtime(
        fmt::format("assignment to undeclared identifier '{}'", name.view()));
}

// Writes the binding a name was found at, if it was found and may change.
Result<void> assign_found(Binding* binding, Symbol name, Value value, bool weak_write) {
    if (!binding)
        return unassignable(name);
    if (!binding->is_mutable)
        return immutable(name);
    // The place settles the form: a weak name keeps the weak form even when the write itself is
    // not weak.
    Place::of(*binding).store(std::move(value), weak_write);
    return {};
}

// Freed scopes of this thread, ready for reuse. Bounded, so a burst of deep
// recursion does not pin its memory forever.
struct ScopePool {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kLimit = 0; // let the sanitizer see every free
#else
    static constexpr size_t kLimit = 4096;
#endif
    std::vector<void*> free;
    // The pooled blocks are raw memory whose scopes are already destroyed, so only the memory is
    // given back.
    ~ScopePool() {
        for (void* memory : free)
            ::operator delete(memory);
    }
};

thread_local ScopePool t_scope_pool;

} // namespace

void* Environment::operator new(size_t size) {
    auto& free = t_scope_pool.free;
    // Every pooled block is exactly sizeof(Environment), since operator delete makes the same
    // test; an object of another size goes to the general allocator both ways.
    if (size == sizeof(Environment) && !free.empty()) {
        void* memory = free.back();
        free.pop_back();
        return memory;
    }
    return ::operator new(size);
}

void Environment::operator delete(void* memory, size_t size) {
    auto& free = t_scope_pool.free;
    if (size == sizeof(Environment) && free.size() < ScopePool::kLimit) {
        free.push_back(memory);
        return;
    }
    ::operator delete(memory);
}

void Environment::drop_payload() {
    if (m_orphan_sink) {
        // The local reference keeps the sink alive through the call, because take_binding_values
        // clears the member.
        Ref<OrphanSink> sink = std::move(m_orphan_sink);
        sink->adopt_orphans(take_binding_values());
    }
    m_bindings.clear();
    m_slot_by_id.clear();
    m_far_index.clear();
    m_indexed = false;
    m_parent = {};
    m_free_names.reset();
    m_lazy = {};
}

// Moves the values out but leaves the emptied bindings listed, so the caller has to clear them, as
// drop_payload does. Clearing the sink keeps a later drop from handing values over a second time.
std::vector<Value> Environment::take_binding_values() {
    std::vector<Value> values;
    values.reserve(m_bindings.size());
    for (Binding& binding : m_bindings)
        values.push_back(std::move(binding.value));
    // The names still to be bound hold values too (a method scope's
    // receiver): a scope nothing reaches lets them go with the rest.
    if (m_lazy) {
        m_lazy->for_each_value([&](const Value& value) { values.push_back(value); });
        m_lazy = {};
    }
    m_orphan_sink = {};
    return values;
}

// Each self-held member accounts for one reference to this scope, and one more is allowed for the
// caller. With two such functions a count of 3 empties the scope. If one of them is also held
// elsewhere, it is no member: 3 is not 1 + 1, and the scope stays.
void Environment::release_if_only_self_held() {
    uint32_t members = self_held_members();
    if (members > 0 && strong_count() == members + 1)
        empty_in_place();
}

// The announcement comes before the drop, while the scope still has its bindings and parent.
void Environment::empty_in_place() {
    if (m_passed_over)
        note_every_name_changed();
    drop_payload();
}

uint32_t Environment::self_held_members() const {
    uint32_t members = 0;
    for (const Binding& binding : m_bindings) {
        const Value& value = binding.value;
        const HeapObject* captured = nullptr;
        switch (value.kind()) {
        case Kind::Function: captured = value.as<FunctionValue>()->env.get(); break;
        case Kind::UserClass: captured = value.as<ModelRecord>()->kept_scope(); break;
        case Kind::Trait: captured = value.as<TraitValue>()->scope.get(); break;
        default: continue;
        }
        // A member with a second holder could still be called from outside and would need this
        // scope, so only a count of 1 qualifies.
        if (captured == this && value.record()->strong_count() == 1)
            ++members;
    }
    return members;
}

// Takes a value already in its storage form and does not look for an existing binding of the name;
// define_with_storage checks that first.
Binding& Environment::append_binding(Symbol name, Value stored, bool is_mutable, bool is_weak) {
    if (m_passed_over) [[unlikely]]
        note_binding_added(name);
    m_bindings.push_back({name, std::move(stored), is_mutable, is_weak});
    if (m_indexed) {
        index_binding(name, static_cast<uint32_t>(m_bindings.size() - 1));
    } else if (m_bindings.size() > kIndexThreshold) {
        // The binding that crosses the threshold indexes the whole list once; later ones add only
        // themselves.
        m_indexed = true;
        for (uint32_t i = 0; i < m_bindings.size(); ++i)
            index_binding(m_bindings[i].name, i);
    }
    return m_bindings.back();
}

Environment::Bindings Environment::take_bindings() {
    if (m_passed_over)
        note_every_name_changed();
    Bindings taken = std::move(m_bindings);
    m_bindings.clear();
    m_slot_by_id.clear();
    m_far_index.clear();
    m_indexed = false;
    return taken;
}

void Environment::set_bindings(Bindings bindings) {
    if (m_passed_over)
        note_every_name_changed();
    m_bindings = std::move(bindings);
    // The old index holds positions in the replaced list, so it is emptied and built anew by the
    // same threshold as append_binding uses.
    m_slot_by_id.clear();
    m_far_index.clear();
    m_indexed = m_bindings.size() > kIndexThreshold;
    if (m_indexed)
        for (uint32_t i = 0; i < m_bindings.size(); ++i)
            index_binding(m_bindings[i].name, i);
}

Binding* Environment::find_here(Symbol name) {
    if (Binding* binding = find_bound_here(name))
        return binding;
    // A successful bind puts the name among the bindings, so the second look finds it there.
    if (m_lazy && m_lazy->bind(*this, name))
        return find_bound_here(name);
    return nullptr;
}

Binding* Environment::find_bound_here(Symbol name) {
    if (m_indexed) {
        uint32_t id = name.id();
        if (id < kDirectIds) {
            // Slots hold position + 1, so the first binding is stored as 1 and 0 means unbound, as
            // does an id past the end. The far index holds plain positions.
            uint32_t slot = id < m_slot_by_id.size() ? m_slot_by_id[id] : 0;
            return slot ? &m_bindings[slot - 1] : nullptr;
        }
        auto found = m_far_index.find(name);
        return found == m_far_index.end() ? nullptr : &m_bindings[found->second];
    }
    for (Binding& binding : m_bindings)
        if (binding.name == name)
            return &binding;
    return nullptr;
}

// A remembered scope is only where to look next: it is asked like any other, and if it lacks the
// name the search goes on outward from there.
Binding* Environment::find(Symbol name) {
    Environment* scope = this;
    while (scope) {
        if (Binding* binding = scope->find_here(name))
            return binding;
        scope = scope->m_free_names ? scope->free_name_scope(name) : scope->parent();
    }
    return nullptr;
}

// Needs m_free_names to be set. A null result means the chain ended without the name, and that is
// remembered too.
Environment* Environment::free_name_scope(Symbol name) {
    if (std::optional<Environment*> known = m_free_names->lookup(name))
        return *known;
    // A scope that binds names lazily is asked each time, so the search
    // stops before it as before a binding.
    Environment* scope = parent();
    while (scope && !scope->m_lazy && !scope->find_bound_here(name)) {
        // Marked before the shortcut below, which may leap past this scope: a binding added here
        // later would shadow the remembered one and has to be announced.
        scope->m_passed_over = true;
        if (scope->m_free_names) {
            if (std::optional<Environment*> known = scope->m_free_names->lookup(name)) {
                scope = *known;
                break;
            }
        }
        scope = scope->parent();
    }
    m_free_names->remember(name, scope);
    return scope;
}

// Defining a name again replaces its value and both flags, even where the old binding was
// immutable. Its position stays the same, so the index needs no change. Lazy names are not bound
// by this check.
void Environment::define_with_storage(Symbol name, Value value, bool is_mutable, bool is_weak) {
    Value stored = Value::stored_with_weak_policy(std::move(value), is_weak);
    if (Binding* existing = find_bound_here(name)) {
        existing->value = std::move(stored);
        existing->is_mutable = is_mutable;
        existing->is_weak = is_weak;
        return;
    }
    append_binding(name, std::move(stored), is_mutable, is_weak);
}

void Environment::index_binding(Symbol name, uint32_t position) {
    uint32_t id = name.id();
    if (id >= kDirectIds) {
        m_far_index.emplace(name, position);
        return;
    }
    // Doubling keeps resizes rare: with 10 slots, id 12 gives 20, while id 50 gives 51. New slots
    // start at 0, unbound.
    if (id >= m_slot_by_id.size())
        m_slot_by_id.resize(std::max<size_t>(id + 1, m_slot_by_id.size() * 2), 0);
    m_slot_by_id[id] = position + 1;
}

Result<Value> Environment::get(Symbol name) const {
    if (Binding* binding = const_cast<Environment*>(this)->find(name))
        return binding->value;
    return undeclared(name);
}

std::optional<Value> Environment::get_optional(Symbol name) const {
    if (Binding* binding = const_cast<Environment*>(this)->find(name))
        return binding->value;
    return std::nullopt;
}

std::optional<Value> Environment::get_here(Symbol name) const {
    if (const Binding* binding = find_here(name))
        return binding->value;
    return std::nullopt;
}

Binding* Environment::find_resolved(std::optional<uint32_t> depth, Symbol name) {
    uint32_t position = kNoPosition;
    return lookup(*this, depth, name, position);
}

Result<Value> Environment::get_resolved(std::optional<uint32_t> depth, Symbol name) const {
    if (Binding* binding = const_cast<Environment*>(this)->find_resolved(depth, name))
        return binding->value;
    return undeclared(name);
}

Result<void> Environment::assign_with_weak_write(Symbol name, Value value, bool weak_write) {
    return assign_found(find(name), name, std::move(value), weak_write);
}

// Where the chain is shorter than `depth`, the outermost scope reached is searched by name
// instead. At the full depth that scope alone is asked, and a missing name is an error.
Result<void> Environment::assign_at_with_weak_write(uint32_t depth, Symbol name, Value value,
                                                    bool weak_write) {
    Environment* scope = this;
    for (; depth > 0; --depth) {
        if (!scope->parent())
            return scope->assign_with_weak_write(name, std::move(value), weak_write);
        scope = scope->parent();
    }
    return assign_found(scope->find_here(name), name, std::move(value), weak_write);
}

Result<void> Environment::assign_resolved_with_weak_write(std::optional<uint32_t> depth,
                                                          Symbol name, Value value,
                                                          bool weak_write) {
    if (depth) {
        // The value is passed on without a move because the search by name below may still need
        // it. Any error leads there, an immutable binding included, and the second attempt's
        // outcome is the one reported.
        Result<void> at_depth = assign_at_with_weak_write(*depth, name, value, weak_write);
        if (!at_depth.is_error())
            return at_depth;
    }
    return assign_with_weak_write(name, std::move(value), weak_write);
}

// Updates a binding wherever the chain has it, without testing is_mutable, and keeps its weak or
// strong form. A missing name is not defined.
bool Environment::refresh_existing_binding(Symbol name, Value value) {
    Binding* binding = find(name);
    if (!binding)
        return false;
    binding->value = Value::stored_with_weak_policy(std::move(value), binding->is_weak);
    return true;
}

} // namespace tevo
