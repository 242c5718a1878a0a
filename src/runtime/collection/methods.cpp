/*
 * Routes a method call on a built-in collection to the table of its kind, and builds collections
 * from a class name. A call first unwraps shared cells and weak forms, then lets family_of pick
 * the table, refuses changes to read-only kinds and runs the function found. has_collection_method
 * and find_method consult the same families, so a new kind has to be added in family_of to be seen
 * by all three. The call-site cache stores what find_method answers.
 */
#include "runtime/collection/methods.h"

#include "runtime/collection/method_sites.h"
#include "runtime/collection/method_table.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::collection {

namespace {

struct Family {
    const MethodTable* table;
    std::string_view word; // as in "unsupported {} method '{}'"
    // A read-only kind shares the table of its changeable counterpart, so the table still lists
    // the changing methods and this flag is what holds them back.
    bool read_only;
};

std::optional<Family> family_of(Kind kind) {
    switch (kind) {
    case Kind::Array: return Family{&array_methods(), "Array", false};
    case Kind::ReadOnlyArray: return Family{&array_methods(), "Array", true};
    case Kind::Set: return Family{&set_methods(), "Set", false};
    case Kind::Bag: return Family{&bag_methods(), "Bag", false};
    case Kind::Dict: return Family{&dict_methods(), "Dict", false};
    case Kind::ReadOnlyDict: return Family{&dict_methods(), "Dict", true};
    case Kind::PairList: return Family{&pairlist_methods(), "PairList", false};
    case Kind::Pair: return Family{&pair_methods(), "Pair", false};
    default: return std::nullopt;
    }
}

// Every element of a new collection is in storage form.
std::vector<Value> stored_elements(Positional values) {
    for (Value& value : values)
        value = Value::into_shared_if_composite(std::move(value));
    return values;
}

Result<Value> construct_dict(const Positional& positional) {
    auto* buffer = new DictBuffer();
    Value dict = make_dict(Kind::Dict, buffer);
    for (const Value& argument : positional) {
        // A repeated key keeps the value given last: the pairs a=1 and a=2 leave a=2. The first
        // argument that is not pair-like ends the construction with its error.
        auto [key, value] = TRY(common::expect_pair_like(argument));
        buffer->entries.insert_or_assign(std::move(key),
                                         Value::into_shared_if_composite(std::move(value)));
    }
    return dict;
}

Result<Value> construct(std::string_view name, CallArguments arguments) {
    if (name == "Pair")
        return common::construct_pair(arguments.positional, arguments.named);
    if (name == "PairList")
        return common::construct_pairlist(arguments.positional, arguments.named);
    // Pair and PairList come before this check because they receive the named arguments
    // themselves; the remaining classes accept none.
    TRY(common::refuse_named(name, arguments.named));
    if (name == "Dict")
        return construct_dict(arguments.positional);
    std::vector<Value> items = stored_elements(std::move(arguments.positional));
    if (name == "Set")
        return make_array(Kind::Set, common::unique_values(items));
    // Every name other than Bag ends up as an Array here, so the caller must have ruled out
    // unknown class names.
    return make_array(name == "Bag" ? Kind::Bag : Kind::Array, std::move(items));
}

} // namespace

Result<Value> call_collection_method(ScriptCalls& runtime, Value& receiver, std::string_view name,
                                     CallArguments&& arguments) {
    // A storage form answers for what it holds, changed where it lies.
    if (receiver.is(Kind::Cell))
        return call_collection_method(runtime, cell_content(receiver), name, std::move(arguments));
    if (is_weak_form(receiver.kind())) {
        Value target = receiver.resolve_weak_value();
        return call_collection_method(runtime, target, name, std::move(arguments));
    }
    std::optional<Family> family = family_of(receiver.kind());
    if (!family)
        return TevoCoreError::thrown(
            fmt::format("unsupported method '{}' for {}", name, receiver.type_name()));
    // This comes before the table lookup, so a changing name gets this error on a read-only kind
    // even if the table has no such method.
    if (family->read_only && common::is_mutating_collection_method(name))
        return TevoCoreError::runtime("Cannot modify __system__");
    TRY(common::refuse_named(name, arguments.named));
    // The reading methods leave a read-only receiver alone; a copy makes
    // sure of it.
    Value copy;
    // Both branches are lvalues, so `target` refers to `copy` or to the receiver itself and no
    // temporary is made. `copy` has to be declared outside the expression to live through the
    // call.
    Value& target = family->read_only ? (copy = receiver) : receiver;
    MethodCall call{runtime, target, name, arguments.positional};
    return call_from_table(*family->table, family->word, call);
}

// Follows the same rule as a call: a changing name that an Array answers is reported as absent for
// a read-only Array.
bool has_collection_method(Kind kind, std::string_view name) {
    std::optional<Family> family = family_of(kind);
    if (!family || !family->table->contains(name))
        return false;
    return !family->read_only || !common::is_mutating_collection_method(name);
}

MethodFunction find_method(Kind kind, std::string_view name) {
    std::optional<Family> family = family_of(kind);
    // The bare function carries no read-only check, so read-only kinds get none and have to go
    // through call_collection_method, which does check.
    if (!family || family->read_only)
        return nullptr;
    auto found = family->table->find(name);
    return found == family->table->end() ? nullptr : found->second;
}

const MethodSiteCache::Entry* MethodSiteCache::remember(const void* site, Kind kind, Symbol name) {
    MethodFunction method = find_method(kind, name.view());
    if (!method)
        return nullptr;
    // Sites whose addresses agree in bits 4 to 11 share a slot, as 0x1230 and 0x2230 both use slot
    // 0x23, and the newer one overwrites the older. A hit stays right all the same, because the
    // method depends on the kind and the name and not on the site. The returned pointer refers to
    // the slot, so its content changes when another method is remembered there.
    Entry& entry = m_entries[slot(site)];
    entry = {name, kind, common::is_mutating_collection_method(name.view()), method};
    return &entry;
}

std::optional<Result<Value>> construct_collection(ScriptCalls&, std::string_view class_name,
                                                  CallArguments&& arguments) {
    // construct relies on this list: a name added here without a branch there would build an
    // Array.
    if (class_name != "Array" && class_name != "Set" && class_name != "Bag" &&
        class_name != "Dict" && class_name != "Pair" && class_name != "PairList")
        return std::nullopt;
    return construct(class_name, std::move(arguments));
}

} // namespace tevo::collection
