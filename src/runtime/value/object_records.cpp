// What the object records do for themselves: an object leaving the count
// of those that answer `__demolish__`, its own class, its release.

#include "runtime/value/object_records.h"

#include <utility>

namespace tevo {

namespace object_model {

void untrack_object(ObjectValue& object) {
    Ref<DemolishableCount> count = std::move(object.demolish_count);
    if (!count)
        return;
    --count->live;
    if (std::exchange(object.demolished_only_in_collections, false))
        --count->only_in_collections;
}

} // namespace object_model

const Ref<UserClassValue>& ObjectValue::own_class() {
    if (class_shared) {
        // Shared classes are native ones: a name, fields and parents, no body.
        const UserClassValue& shared = *klass;
        auto own = Ref<UserClassValue>::make();
        own->name = shared.name;
        own->parent = shared.parent;
        own->builtin_parent = shared.builtin_parent;
        own->fields = shared.fields;
        klass = std::move(own);
        class_shared = false;
    }
    return klass;
}

void ObjectValue::drop_payload() {
    object_model::untrack_object(*this);
    native_resource = {};
    field_aliases.clear();
    fields.clear();
    base = Value();
    klass = {};
}

} // namespace tevo
