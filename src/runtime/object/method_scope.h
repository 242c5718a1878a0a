#pragma once

// The method scope of a call whose body runs in slots, made only when
// something needs it as a scope (a node the tree walker runs, a closure,
// a write the slots cannot take). Until then the names the body reads in
// it are answered from the receiver, as the scope would answer them.

#include "runtime/object/object.h"
#include "runtime/object/object_runtime.h"

#include <optional>

namespace tevo::object_model {

// What a node reading a name in such a scope remembers: the class of the
// receiver it met last, the place of the mutable field the name stands
// for there (kNoField: no such field), and whether a number written to it
// is stored as it is (no declared type, not weak).
struct FieldSite {
    static constexpr uint32_t kNoField = UINT32_MAX;
    uint64_t class_serial = 0;
    uint32_t index = kNoField;
    bool stores_numbers = false;
};

// Leaves a method scope at the end of its call: one still held (by a
// closure or Ref the body made) is watched like any left scope, so that a
// cycle back through the receiver goes once nothing else reaches it.
void release_method_scope(ObjectRuntime& runtime, const MethodValue& method,
                          const EnvRef& method_scope);

class PendingMethodScope {
public:
    PendingMethodScope(const Value& receiver, const Ref<UserClassValue>& klass, Symbol method_name,
                       const MethodValue& method, const ClassCache& fields)
        : m_receiver(receiver), m_class(klass), m_method_name(method_name), m_method(method),
          m_fields(fields) {}
    PendingMethodScope(const PendingMethodScope&) = delete;
    PendingMethodScope& operator=(const PendingMethodScope&) = delete;

    // Whether a call on an object of the class may wait with its method
    // scope: one with `const` fields binds their values at entry.
    static bool can_wait(const ClassCache& fields) {
        return fields.const_specs.empty() || const_fields_are_aliases(fields);
    }

    // The scope: empty until made.
    const EnvRef& scope() const { return m_scope; }
    const EnvRef& make();

    // A name read in the scope before it is made: the value of a mutable
    // field (what the scope's alias of it would read) or the receiver for
    // `self` and `this`; absent for any other name.
    std::optional<Value> read(Symbol name, FieldSite& site) const;
    // The receiver's entry of the mutable field `name`, at the place the
    // site found for the receiver's class (looked for when the site last
    // met another class); null for any other name, or when the object
    // keeps the field elsewhere or lacks it: `read` and `write` decide.
    Value* field_found(Symbol name, FieldSite& site) const {
        if (site.class_serial != m_class->serial) [[unlikely]]
            mutable_field(name, site);
        if (site.index == FieldSite::kNoField)
            return nullptr;
        auto* object = m_receiver.as<ObjectValue>();
        object->complete_fields();
        auto& fields = object->fields;
        if (site.index < fields.size() && fields[site.index].first == name) [[likely]]
            return &fields[site.index].second;
        return nullptr;
    }
    // The entry that `name := number` (or `name op= number`) replaces as
    // the scope's alias would: a mutable field found as above whose number
    // is stored as it is, on an object with no field stored weak.
    Value* number_field_found(Symbol name, FieldSite& site) const {
        Value* entry = field_found(name, site);
        return site.stores_numbers && !m_receiver.as<ObjectValue>()->weak_fields ? entry : nullptr;
    }
    // The receiver, when `name` is `self` or `this` and no field of that
    // name takes it: what the scope binds the name to.
    const Value* receiver_named(Symbol name, FieldSite& site) const;
    // The object a mutable field holds, found as above, for a method call
    // on the field: the scope's alias would give the call that object, and
    // give a collection back to the field afterwards, which an object
    // never needs. Null for any other value, and for `self` and `this`,
    // whose calls refresh the scope's names.
    const Value* object_in_field(Symbol name, FieldSite& site) const;
    // Whether the scope would bind a name that `read` does not answer
    // (`__current_class__` and its kin): those need the scope itself.
    static bool binds_others(Symbol name);
    // The scope around the method scope, where the names it does not bind
    // are looked up.
    const EnvRef& above() const;
    // `name := value` on a mutable field, stored as the scope's alias of it
    // would store it; absent when the name is no such field.
    std::optional<Result<void>> write(ObjectRuntime& runtime, Symbol name, Value value,
                                      FieldSite& site) const;

private:
    // Whether every `const` field is redeclared mutable.
    static bool const_fields_are_aliases(const ClassCache& fields);
    // The place of the mutable field `name` names, kNoField for none.
    uint32_t mutable_field(Symbol name, FieldSite& site) const;

    EnvRef m_scope;
    const Value& m_receiver;
    const Ref<UserClassValue>& m_class;
    Symbol m_method_name;
    const MethodValue& m_method;
    const ClassCache& m_fields;
};

} // namespace tevo::object_model
