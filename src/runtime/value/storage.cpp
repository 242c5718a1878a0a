// Type names and the storage forms of values: shared cells for stored
// composites, weak handles and boxes for weak slots.

#include "runtime/value/class_records.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "runtime/value/value.h"

namespace tevo {

namespace {

// Indexed by the number of the Kind, so the entries must stay in the order of that enumeration.
// Several kinds share a name, and the null entry has none to give: type_name looks through weak
// forms and cells before it reads the table.
constexpr const char* kTypeNames[kKindCount] = {
    "Null",
    "Boolean",
    "Number",
    "String",
    "BinaryString",
    "Regexp",
    "Array",
    "Array",
    "Set",
    "Bag",
    "Dict",
    "Dict",
    "PairList",
    "Pair",
    "Function",
    "Function",
    "Method",
    "Function",
    "Class",
    "Class",
    "Trait",
    "Object",
    "Task",
    "Channel",
    "CancellationSource",
    "CancellationToken",
    nullptr,
    "Ref",
    "Ref",
};

} // namespace

Value Value::resolve_weak_value() const {
    if (is_weak_handle_kind(m_kind)) {
        // The record is asked through the handle whether it still lives, and a dead one gives a
        // default Value. A strong count is taken before adopt, because adopt takes over a count
        // and does not add one.
        HeapObject* target = m_payload.pointer;
        if (!target->is_alive())
            return Value();
        target->retain();
        return adopt(strong_kind_of(m_kind), target);
    }
    if (m_kind == Kind::WeakBox)
        return as<BoxRecord>()->boxed;
    return *this;
}

std::string_view Value::type_name() const {
    if (is_weak_form(m_kind))
        return resolve_weak_value().type_name();
    if (m_kind == Kind::Cell)
        return cell_content(*this).type_name();
    return kTypeNames[static_cast<int>(m_kind)];
}

const char* Value::scalar_type_name() const {
    if (is_scalar_kind(m_kind))
        return kTypeNames[static_cast<int>(m_kind)];
    // Looks through one cell but not through weak forms. The null result for anything else also
    // serves stored_weakly as its test for scalars.
    if (m_kind == Kind::Cell) {
        const Value& content = cell_content(*this);
        if (is_scalar_kind(content.kind()))
            return kTypeNames[static_cast<int>(content.kind())];
    }
    return nullptr;
}

Value Value::builtin_class(std::string_view name) {
    return make_native_class(name);
}

Value Value::into_shared_composite(Value v) {
    switch (v.m_kind) {
    case Kind::Array:
    case Kind::Set:
    case Kind::Bag:
        // The mutable accessors copy a shared buffer first, so other holders of v keep their items
        // unchanged. Composite items are converted before the container itself goes into a cell.
        for (Value& item : mutable_array_items(v))
            if (is_composite_kind(item.kind()))
                item = into_shared_if_composite(std::move(item));
        return make_cell(std::move(v));
    case Kind::Dict:
        for (auto& [key, item] : mutable_dict(v).entries)
            if (is_composite_kind(item.kind()))
                item = into_shared_if_composite(std::move(item));
        return make_cell(std::move(v));
    case Kind::PairList:
        for (auto& [key, item] : mutable_pair_list(v))
            if (is_composite_kind(item.kind()))
                item = into_shared_if_composite(std::move(item));
        return make_cell(std::move(v));
    case Kind::Pair: {
        PairRecord& pair = mutable_pair(v);
        if (is_composite_kind(pair.value.kind()))
            pair.value = into_shared_if_composite(std::move(pair.value));
        return make_cell(std::move(v));
    }
    // Kinds without a case, the read-only tables among them, come back without a cell.
    default: return v;
    }
}

Value Value::stored_weakly(Value v) {
    // Returned as it is, so that a weak form is not wrapped a second time.
    if (is_weak_form(v.m_kind))
        return v;
    if (v.scalar_type_name())
        return adopt(Kind::WeakBox, new BoxRecord(std::move(v)));
    Value shared = into_shared_if_composite(std::move(v));
    // What has no handle to weaken is boxed and therefore kept alive by the slot.
    if (!is_handle_kind(shared.m_kind))
        return adopt(Kind::WeakBox, new BoxRecord(std::move(shared)));
    // Trade the strong handle for a weak one; the target may die right here.
    HeapObject* target = shared.m_payload.pointer;
    // The weak count is taken while shared still holds its strong one. That strong count is given
    // up on return, so a new Array held by nobody else is dead at once and its handle resolves to
    // a default Value.
    target->retain_weak();
    Value weak_handle = adopt(weak_kind_of(shared.m_kind), target);
    return weak_handle;
}

} // namespace tevo
