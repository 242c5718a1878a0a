#pragma once

// The object model's records: classes, objects and the count of objects
// that answer `__demolish__`. Scope clean-up walks them below the object
// model; the object model (runtime/object) gives them their operations.

#include "common/symbol.h"
#include "front/ast_names.h"
#include "runtime/value/class_records.h"
#include "runtime/value/field_name.h"
#include "runtime/value/function.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tevo {

struct UserClassValue;

// A field a class declares.
struct FieldSpec {
    Symbol name;
    Symbol declared_type;
    bool is_mutable = true;
    ast::List<Symbol> accessors;
    const ast::Expr* default_value = nullptr;
    bool is_weak = false;
};

struct UserClassValue;

// What the object model derives from a class once and keeps, since a class
// never changes after it is made: the field specs of its chain, the names
// a method scope binds, method lookups and whether it is an exception
// class or answers `__demolish__`. Built on first use.
struct ClassCache {
    // Root ancestor's specs first (a redeclared field appears twice).
    std::vector<const FieldSpec*> field_specs;
    // The first spec of each name.
    absl::flat_hash_map<Symbol, const FieldSpec*> first_spec;
    // Each declared name's place in the field table of an object the class
    // constructs (objects made otherwise may differ: check the name there),
    // and whether a method scope binds it as a live alias (the last
    // declaration of the name decides).
    struct DeclaredField {
        uint32_t index = 0;
        bool is_mutable = true;
    };
    absl::flat_hash_map<Symbol, DeclaredField> declared_fields;
    // Specs of `const` fields in collection order.
    std::vector<const FieldSpec*> const_specs;
    // Instance-method lookups by name (null: none); the tables own them.
    absl::flat_hash_map<Symbol, MethodValue*> methods;
    bool exception_chain = false;
    // 0 unknown, 1 no, 2 yes.
    uint8_t demolish = 0;
};

// What a class declaration (or a composition with traits) gives a class
// beyond its fields: its methods, traits and nested classes and where they
// were declared. Classes made by native code have none, so a class holds
// this record only once something is put in it.
struct ClassBody {
    std::vector<Ref<TraitValue>> traits;
    absl::flat_hash_map<Symbol, Ref<MethodValue>> methods;
    absl::flat_hash_map<Symbol, Ref<MethodValue>> static_methods;
    absl::flat_hash_map<Symbol, Value> nested_classes;
    const ast::ClassDeclaration* declaration = nullptr;
    ProgramRef program;
    EnvRef scope;
    // The class scope, kept only when it binds nested classes: each of
    // them holds that scope back (as the scope it was declared in), and
    // the class unbinds them when it goes so that the cycle goes too.
    EnvRef nested_scope;

    static const ClassBody& none() {
        static const ClassBody empty;
        return empty;
    }
};

struct UserClassValue final : ModelRecord {
    // Never the same for two classes of the process, so that a cache that
    // outlives a class never takes a later class made at its address for it.
    uint64_t serial = next_serial();
    Symbol name;
    Ref<UserClassValue> parent; // a user parent class, or
    Symbol builtin_parent;      // a built-in class named by its name
    std::vector<FieldSpec> fields;
    std::unique_ptr<ClassBody> own_body;
    std::unique_ptr<ClassCache> cache;

    const ClassBody& body() const { return own_body ? *own_body : ClassBody::none(); }
    ClassBody& mutable_body() {
        if (!own_body)
            own_body = std::make_unique<ClassBody>();
        return *own_body;
    }
    const ast::ClassDeclaration* declaration() const { return body().declaration; }

    Symbol shown_name() const override { return name; }
    const HeapObject* kept_scope() const override { return body().scope.get(); }

    static uint64_t next_serial() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

protected:
    void drop_payload() override {
        cache.reset();
        parent = {};
        if (!own_body)
            return;
        ClassBody& body = *own_body;
        if (body.nested_scope) {
            for (const auto& [name, nested] : body.nested_classes)
                body.nested_scope->define_with_storage(name, Value(), false, false);
            body.nested_scope = {};
        }
        body.traits.clear();
        body.methods.clear();
        body.static_methods.clear();
        body.nested_classes.clear();
        body.program.reset();
        body.scope = {};
    }
};

// The objects of one runtime that answer `__demolish__` and have not been
// demolished yet: while there are none, leaving a scope needs no clean-up
// walk. Each counted object holds it, so it may outlive its runtime.
struct DemolishableCount final : HeapObject {
    size_t live = 0;
    // Of those, the handles whose resource reference counting gives back
    // (sockets): only a cycle of collections keeps one past its scope, so
    // leaving a scope that binds no collection has nothing to do for them.
    size_t only_in_collections = 0;
};

struct ObjectValue : ModelRecord {
    Ref<UserClassValue> klass;
    std::vector<std::pair<FieldName, Value>> fields; // in declaration, then insertion, order
    // The names of the fields stored weak; made on first use, as few
    // objects have any.
    std::unique_ptr<absl::flat_hash_set<FieldName>> weak_fields;
    Value base; // the collection of a derived class, or a native object's state
    // Set while the object is counted among its runtime's live objects
    // that answer `__demolish__` (see track_new_object).
    Ref<DemolishableCount> demolish_count;
    bool demolishable() const { return static_cast<bool>(demolish_count); }
    // What a native object keeps alive: a library's handle on an outside
    // resource (a socket, a database statement), shared by every object
    // that reaches it and given back when the last of them goes.
    Ref<HeapObject> native_resource;
    // State that only native code sets and reads, for marks a script must
    // never forge (a Path made for a temporary carries its kind here).
    uint8_t native_mark = 0;
    // Counted among the handles demolished only inside collections.
    bool demolished_only_in_collections = false;
    // A native object that works out some of its fields only when asked:
    // `fields` holds every value it refers to (so walks over references
    // see them all) but may lack fields it can still derive, and may hold
    // them in another order. Whatever reads, writes or lists fields by name
    // completes the table first (complete_fields).
    bool fields_pending = false;
    // `klass` is shared with other objects of the same native kind until
    // something asks for the class itself (own_class).
    bool class_shared = false;
    // A number native code keeps for the object (a parsed node's place in
    // its document).
    uint32_t native_number = 0;
    // The live aliases that method scopes bind for mutable fields, made
    // once per field: they hold the object weakly and never change.
    std::vector<std::pair<Symbol, Value>> field_aliases;

    bool is_weak_field(const FieldName& name) const {
        return weak_fields && weak_fields->contains(name);
    }
    void set_weak_field(const FieldName& name, bool weak) {
        if (weak) {
            if (!weak_fields)
                weak_fields = std::make_unique<absl::flat_hash_set<FieldName>>();
            weak_fields->insert(name);
        } else if (weak_fields) {
            weak_fields->erase(name);
        }
    }

    void complete_fields() {
        if (fields_pending) [[unlikely]]
            make_pending_fields();
    }
    // The object's class as a value of its own: a shared class becomes this
    // object's alone first, so that no script sees it shared.
    const Ref<UserClassValue>& own_class();

    Value* find_field(Symbol name) {
        complete_fields();
        for (auto& [field, value] : fields)
            if (field == name)
                return &value;
        return nullptr;
    }
    // A name a script computed, interned or not.
    Value* find_field(std::string_view name) {
        if (Symbol symbol = Symbol::find(name))
            return find_field(symbol);
        complete_fields();
        for (auto& [field, value] : fields)
            if (field.is_text() && field == name)
                return &value;
        return nullptr;
    }
    Value* find_field(const FieldName& name) {
        complete_fields();
        for (auto& [field, value] : fields)
            if (field == name)
                return &value;
        return nullptr;
    }
    // A declared field at the place its class cache gives.
    Value* find_field_at(uint32_t index, Symbol name) {
        complete_fields();
        if (index < fields.size() && fields[index].first == name)
            return &fields[index].second;
        return find_field(name);
    }

    Symbol shown_name() const override { return klass->name; }

protected:
    void drop_payload() override;
    // Completes the table of an object whose fields are pending; only the
    // kinds of objects that leave them pending override it.
    virtual void make_pending_fields() { fields_pending = false; }
};

namespace object_model {

// Takes an object out of the count when its `__demolish__` is called:
// clean-up demolishes an object once.
void untrack_object(ObjectValue& object);

// Whether a value of this kind is a collection or shared cell, of which a
// cycle can keep a handle alive.
constexpr bool holds_collection(Kind kind) {
    return kind == Kind::Cell || is_composite_kind(kind) || kind == Kind::ReadOnlyArray ||
           kind == Kind::ReadOnlyDict;
}
// Whether leaving a scope may find an object to demolish; `binds_collection`
// tells, when asked, whether the scope binds a collection or shared cell.
template <typename BindsCollection>
bool may_demolish(const DemolishableCount& count, BindsCollection&& binds_collection) {
    if (count.live == 0) [[likely]]
        return false;
    return count.live > count.only_in_collections || binds_collection();
}

} // namespace object_model

} // namespace tevo
