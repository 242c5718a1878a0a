#pragma once

// The owning references of each kind of heap record, listed in one place
// for every walk that follows references between records: the counts of
// scope-exit clean-up, the reachability check of a left scope, the handle
// cycle check and the lifetime of XML trees. What a walk does at a record
// is its own affair; which records a record holds it learns here.
//
// The cycle checks compare the references they find inside a graph with
// the strong counts of its records, and rely on two properties of this
// listing:
//  - Only owning references are listed. A weak form keeps nothing alive:
//    counted, it would make a record held from outside look held from
//    inside, and a reachable cycle look unreachable. (A WeakBox value is
//    no weak form: it owns the box in which a weak slot keeps a scalar or
//    read-only table.)
//  - Every owning reference through which a record can keep a script value
//    alive is listed, so that the references found inside a graph never
//    outnumber a record's strong count and the rest are its holders from
//    outside (a frame, a scope not entered, a native library). Left out
//    are holds that lead to no script value and so close no cycle (a
//    scope's orphan sink; an object's demolishable count, native resource
//    and field aliases, which hold the object weakly), and the holds of
//    tasks, channels and cancellation, which count as holds from outside:
//    that can keep a cycle through them alive, never let a reachable one
//    go.
// Debug builds check what can be checked: that the slots declared weak
// hold only what is passed over here, and that the references a walk
// counts inside its graph stay within the strong counts
// (check_inside_count).

#include "runtime/value/class_records.h"
#include "runtime/value/environment.h"
#include "runtime/value/function.h"
#include "runtime/value/object_records.h"
#include "runtime/value/records.h"

#include <cassert>
#include <cstdint>

namespace tevo {

enum class RecordKind : uint8_t {
    Scope,
    LazyBindings,
    Cell,
    Items,   // Array, read-only Array, Set, Bag
    Entries, // Dict, read-only Dict
    Pairs,
    Pair,
    Box,
    Function,
    Body,
    Method,
    Class,
    Trait,
    Object,
    Ref,
    Iterator,
    Leaf, // holds nothing a walk follows
};

// The kind of record a value of `kind` holds: Leaf for scalars, texts,
// native names, weak forms and running work.
constexpr RecordKind record_kind_of(Kind kind) {
    switch (kind) {
    case Kind::Cell: return RecordKind::Cell;
    case Kind::Array:
    case Kind::ReadOnlyArray:
    case Kind::Set:
    case Kind::Bag: return RecordKind::Items;
    case Kind::Dict:
    case Kind::ReadOnlyDict: return RecordKind::Entries;
    case Kind::PairList: return RecordKind::Pairs;
    case Kind::Pair: return RecordKind::Pair;
    case Kind::Function: return RecordKind::Function;
    case Kind::Method: return RecordKind::Method;
    case Kind::Iterator: return RecordKind::Iterator;
    case Kind::UserClass: return RecordKind::Class;
    case Kind::Trait: return RecordKind::Trait;
    case Kind::Object: return RecordKind::Object;
    case Kind::Ref:
    case Kind::AliasRef: return RecordKind::Ref;
    case Kind::WeakBox: return RecordKind::Box;
    default: return RecordKind::Leaf;
    }
}

// Calls `visit(child, kind, value)` for `value` when it owns a record that
// a walk follows; `value` is passed on for walks that keep or move it.
template <typename Visit>
void visit_owned_value(const Value& value, Visit&& visit) {
    RecordKind kind = record_kind_of(value.kind());
    if (kind != RecordKind::Leaf)
        visit(*value.record(), kind, &value);
}

// Whether a slot declared weak holds what it should: a weak form, which
// this listing passes over, a box, or no record at all.
inline bool holds_weakly(const Value& slot) {
    return record_kind_of(slot.kind()) == RecordKind::Leaf || slot.is(Kind::WeakBox);
}

namespace owned_children_detail {

template <typename Visit>
void visit_field(HeapObject* child, RecordKind kind, Visit& visit) {
    if (child)
        visit(*child, kind, static_cast<const Value*>(nullptr));
}

} // namespace owned_children_detail

// Calls `visit(child, kind, value)` for each record that `record` (of
// `kind`) owns and a walk follows, in a fixed order: `value` is the value
// that refers to the child, or null when a typed field does (a function's
// scope, an object's class).
template <typename Visit>
void for_each_owned_child(HeapObject& record, RecordKind kind, Visit&& visit) {
    using owned_children_detail::visit_field;
    auto value = [&](const Value& held) { visit_owned_value(held, visit); };
    switch (kind) {
    case RecordKind::Scope: {
        auto& scope = static_cast<Environment&>(record);
        visit_field(scope.parent(), RecordKind::Scope, visit);
        for (const Binding& binding : scope.bindings()) {
            assert((!binding.is_weak || holds_weakly(binding.value)) && "a weak binding owns");
            value(binding.value);
        }
        visit_field(scope.lazy_bindings(), RecordKind::LazyBindings, visit);
        return;
    }
    case RecordKind::LazyBindings: static_cast<LazyBindings&>(record).for_each_value(value); return;
    case RecordKind::Cell: value(static_cast<CellRecord&>(record).content); return;
    case RecordKind::Items:
        for (const Value& item : static_cast<ArrayBuffer&>(record).items)
            value(item);
        return;
    case RecordKind::Entries:
        for (const auto& [key, item] : static_cast<DictBuffer&>(record).entries)
            value(item);
        return;
    case RecordKind::Pairs:
        for (const auto& [key, item] : static_cast<PairListBuffer&>(record).pairs)
            value(item);
        return;
    case RecordKind::Pair: value(static_cast<PairRecord&>(record).value); return;
    case RecordKind::Box: value(static_cast<BoxRecord&>(record).boxed); return;
    case RecordKind::Function: {
        auto& function = static_cast<FunctionValue&>(record);
        visit_field(function.env.get(), RecordKind::Scope, visit);
        visit_field(function.body.get(), RecordKind::Body, visit);
        visit_field(function.method.get(), RecordKind::Method, visit);
        return;
    }
    case RecordKind::Body:
        visit_field(static_cast<FunctionBody&>(record).forwarded.get(), RecordKind::Function,
                    visit);
        return;
    case RecordKind::Method: {
        auto& method = static_cast<MethodValue&>(record);
        visit_field(method.function.get(), RecordKind::Function, visit);
        value(method.receiver);
        return;
    }
    case RecordKind::Class: {
        auto& klass = static_cast<UserClassValue&>(record);
        const ClassBody& body = klass.body();
        visit_field(klass.parent.get(), RecordKind::Class, visit);
        for (const Ref<TraitValue>& trait : body.traits)
            visit_field(trait.get(), RecordKind::Trait, visit);
        for (const auto& [name, method] : body.methods)
            visit_field(method.get(), RecordKind::Method, visit);
        for (const auto& [name, method] : body.static_methods)
            visit_field(method.get(), RecordKind::Method, visit);
        for (const auto& [name, nested] : body.nested_classes)
            value(nested);
        visit_field(body.scope.get(), RecordKind::Scope, visit);
        visit_field(body.nested_scope.get(), RecordKind::Scope, visit);
        return;
    }
    case RecordKind::Trait: {
        auto& trait = static_cast<TraitValue&>(record);
        for (const auto& [name, method] : trait.methods)
            visit_field(method.get(), RecordKind::Method, visit);
        visit_field(trait.scope.get(), RecordKind::Scope, visit);
        return;
    }
    case RecordKind::Object: {
        auto& object = static_cast<ObjectValue&>(record);
        visit_field(object.klass.get(), RecordKind::Class, visit);
        for (const auto& [name, field] : object.fields) {
            assert((!object.is_weak_field(name) || holds_weakly(field)) && "a weak field owns");
            value(field);
        }
        value(object.base);
        return;
    }
    case RecordKind::Ref:
        // A field alias holds its object weakly and no scope.
        visit_field(static_cast<LvalueRef&>(record).scope.get(), RecordKind::Scope, visit);
        return;
    case RecordKind::Iterator:
        for (const Value& item : static_cast<IteratorState&>(record).items)
            value(item);
        return;
    case RecordKind::Leaf: return;
    }
}

// Debug builds: the references a walk counted to `record` from inside its
// graph, which can never outnumber its holders unless the listing above
// names a reference twice or one that does not own.
inline void check_inside_count([[maybe_unused]] const HeapObject& record,
                               [[maybe_unused]] uint32_t inside) {
    assert(inside <= record.strong_count() && "a walk counted more owners than hold the record");
}

} // namespace tevo
