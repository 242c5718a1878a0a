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
// receiver it met last, and the place of the mutable field the name
// stands for there (kNoField: no such field).
struct FieldSite {
    static constexpr uint32_t kNoField = UINT32_MAX;
    uint64_t class_serial = 0;
    uint32_t index = kNoField;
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
        : m_receiver(receiver), m_class(klass), m_method_name(method_name), m_method(method), m_fields(fields) {}
    PendingMethodScope(const PendingMethodScope&) = delete;
    PendingMethodScope& operator=(const PendingMethodScope&) = delete;

    // Whether a call on an object of the class may wait with its method
    // scope: one with `const` fields binds their values at entry.
    static bool can_wait(const ClassCache& fields);

    // The scope: empty until made.
    const EnvRef& scope() const { return m_scope; }
    const EnvRef& make();

    // A name read in the scope before it is made: the value of a mutable
    // field (what the scope's alias of it would read) or the receiver for
    // `self` and `this`; absent for any other name.
    std::optional<Value> read(Symbol name, FieldSite& site) const;
    // The receiver, when `name` is `self` or `this` and no field of that
    // name takes it: what the scope binds the name to.
    const Value* receiver_named(Symbol name, FieldSite& site) const;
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
