#pragma once

// A lexical scope: a parent link and the bindings made in it. Scopes are
// shared by reference (closures, Refs, child scopes and task frames keep
// them alive). Names are interned symbols, so a lookup compares pointers.

#include "common/function_ref.h"
#include "common/result.h"
#include "common/symbol.h"
#include "front/ast_names.h"
#include "runtime/value/free_names.h"
#include "runtime/value/heap.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

// A module's exports: name to value.
using ExportTable = absl::flat_hash_map<std::string, Value>;

struct Binding {
    Symbol name;
    Value value; // in storage form: a shared cell for a composite, a weak form when weak
    bool is_mutable;
    bool is_weak;
};

class Environment;

// Names a scope binds only when they are first looked up. A method scope
// stands for the receiver's facts and fields this way, so that a call does
// not copy the object's whole field table.
class LazyBindings : public HeapObject {
public:
    // Binds `name` in `scope` (with Environment::append_binding) when it is
    // one of this scope's names; false otherwise.
    virtual bool bind(Environment& scope, Symbol name) = 0;
    // The values it holds (for the reachability check of scope clean-up).
    virtual void for_each_value(FunctionRef<void(const Value&)> visit) const = 0;
};

// Where the bindings of a scope go when the scope is let go while its
// clean-up is pending (see scope_cleanup): they are handed over instead of
// released, so that `__demolish__` runs at the next statement boundary
// rather than inside a release.
class OrphanSink : public HeapObject {
public:
    virtual void adopt_orphans(std::vector<Value>&& values) = 0;
};

class Environment final : public HeapObject {
public:
    static Ref<Environment> make(Ref<Environment> parent) {
        return Ref<Environment>::make(std::move(parent));
    }
    explicit Environment(Ref<Environment> parent) : m_parent(std::move(parent)) {}

    Environment* parent() const { return m_parent.get(); }
    const Ref<Environment>& parent_ref() const { return m_parent; }

    // Binds the name here, replacing a binding of the same name in this
    // scope (flags included). The value passes through the storage policy.
    void define_with_storage(Symbol name, Value value, bool is_mutable, bool is_weak);

    Result<Value> get(Symbol name) const;
    std::optional<Value> get_optional(Symbol name) const;
    std::optional<Value> get_here(Symbol name) const;
    Result<Value> get_resolved(std::optional<uint32_t> depth, Symbol name) const;

    Result<void> assign_with_weak_write(Symbol name, Value value, bool weak_write);
    Result<void> assign_at_with_weak_write(uint32_t depth, Symbol name, Value value,
                                           bool weak_write);
    Result<void> assign_resolved_with_weak_write(std::optional<uint32_t> depth, Symbol name,
                                                 Value value, bool weak_write);
    // Stores whatever the binding's mutable flag says; false when no scope
    // binds the name.
    bool refresh_existing_binding(Symbol name, Value value);

    // The binding of the name in this scope only.
    Binding* find_here(Symbol name);
    const Binding* find_here(Symbol name) const {
        return const_cast<Environment*>(this)->find_here(name);
    }
    // The nearest binding of the name through the chain.
    Binding* find(Symbol name);
    // Makes the scope remember where the names it does not bind were found
    // further out (see free_names.h): for a scope whose chain of enclosing
    // scopes can be as long as a nesting the script chose.
    void remember_free_names() { m_free_names = std::make_unique<FreeNameCache>(); }
    // The binding a name resolved to `depth` scopes up refers to; the name
    // walk answers when there is no depth or nothing bound there.
    Binding* find_resolved(std::optional<uint32_t> depth, Symbol name);

    using Bindings = absl::InlinedVector<Binding, 4>;
    const Bindings& bindings() const { return m_bindings; }
    // Takes the bindings out, the scope binding nothing until it is given
    // others: for a scope whose names a lowered frame keeps partly in its
    // slots (eval/lowered/frame.h).
    Bindings take_bindings();
    void set_bindings(Bindings bindings);

    // The exports of a module scope: every binding whose name does not
    // begin with "__"; an immutable one as its value, a mutable one as a
    // live alias Ref to the module variable (an identifier made in
    // `program`, which the Refs keep alive).
    ExportTable export_public_aliases(const std::shared_ptr<ast::Program>& program);

    // Scopes come and go with every call, block and loop iteration: recycle
    // their memory instead of going through the allocator each time.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);

    // A scope and the closures, classes and traits declared in it hold each
    // other. When the scope is left and nothing but such members (held by
    // the scope alone) and the one handle of the caller refer to it, the
    // cycle is garbage: the bindings are dropped so that all of it goes.
    void release_if_only_self_held();
    // Drops every binding (the end of a run releases its global scope).
    void clear() { empty_in_place(); }
    // How many of the bindings hold a closure, class or trait that captured
    // this scope and that nothing but this scope holds.
    uint32_t self_held_members() const;

    // Appends a binding without looking for an existing one (lazy bindings
    // and scopes that are being filled for the first time).
    Binding& append_binding(Symbol name, Value stored, bool is_mutable, bool is_weak);
    void set_lazy_bindings(Ref<LazyBindings> lazy) {
        if (m_passed_over)
            note_every_name_changed(); // remembered searches did not ask it
        m_lazy = std::move(lazy);
    }
    LazyBindings* lazy_bindings() const { return m_lazy.get(); }

    // Marks the scope's clean-up as pending: when the scope is let go, its
    // binding values go to `sink` instead of being released.
    void defer_cleanup_to(Ref<OrphanSink> sink) { m_orphan_sink = std::move(sink); }
    bool cleanup_deferred() const { return static_cast<bool>(m_orphan_sink); }
    // Takes the binding values out (the scope keeps its names, bound to
    // Null) with those of the names still to be bound lazily (which are
    // dropped), and forgets a pending clean-up.
    std::vector<Value> take_binding_values();
    // Whether the runtime watches the scope for when nothing reaches it.
    bool watched() const { return m_watched; }
    void set_watched(bool watched) { m_watched = watched; }

protected:
    void drop_payload() override;

private:
    static constexpr size_t kIndexThreshold = 12;

    Binding* find_bound_here(Symbol name);
    // The scope the search for a name this scope does not bind goes on at,
    // for a scope that remembers its free names.
    Environment* free_name_scope(Symbol name);
    // Drops the payload of a scope that is still referred to.
    void empty_in_place();

    Ref<Environment> m_parent;
    std::unique_ptr<FreeNameCache> m_free_names;
    Bindings m_bindings;
    Ref<LazyBindings> m_lazy;
    Ref<OrphanSink> m_orphan_sink;
    bool m_watched = false;
    // A remembered search went past this scope, relying on its not binding
    // the name: a binding added here may change what the search finds.
    bool m_passed_over = false;
    // Built once a scope has many bindings (module and global scopes): the
    // binding's position plus one, by the name's symbol id, so a lookup is
    // one array read. Names with very large ids fall back to a hash table.
    static constexpr uint32_t kDirectIds = 1u << 20;
    bool m_indexed = false;
    std::vector<uint32_t> m_slot_by_id;
    absl::flat_hash_map<Symbol, uint32_t> m_far_index;
    void index_binding(Symbol name, uint32_t position);
};

using EnvRef = Ref<Environment>;

} // namespace tevo
