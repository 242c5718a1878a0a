// The Bag methods: a list that allows duplicates and keeps the order in
// which elements were added.

#include "runtime/collection/array.h"
#include "runtime/collection/callbacks.h"
#include "runtime/collection/element_methods.h"
#include "runtime/collection/method_table.h"
#include "runtime/value/records.h"

#include <algorithm>

namespace tevo::collection {

namespace {

using common::require_arity;

const ArrayItems& items_of(const Value& bag) {
    return array_items(bag);
}

Result<void> no_arguments(MethodCall& call) {
    return require_arity(call.name, call.arguments, 0);
}

// With a value: how many elements are strictly equal to it.
Result<Value> count(MethodCall& call) {
    // Without an argument this is the length: for [a, a, b], count() answers 3 and count(a)
    // answers 2.
    if (call.arguments.empty())
        return Value::number(static_cast<double>(items_of(call.receiver).size()));
    TRY(require_arity(call.name, call.arguments, 1));
    const Value& wanted = call.arguments[0];
    const auto& items = items_of(call.receiver);
    auto found = std::count_if(items.begin(), items.end(),
                               [&](const Value& item) { return item.strict_eq(wanted); });
    return Value::number(static_cast<double>(found));
}

Result<Value> contains(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    const auto& items = items_of(call.receiver);
    // Stops at the first strict match; an empty Bag answers false.
    return Value::boolean(std::any_of(items.begin(), items.end(), [&](const Value& item) {
        return item.strict_eq(call.arguments[0]);
    }));
}

Result<Value> copy(MethodCall& call) {
    TRY(no_arguments(call));
    // Hands out a second handle on the same elements. They part at the next change to either one,
    // since the writers copy a buffer that is shared.
    return call.receiver;
}

Result<Value> to_set(MethodCall& call) {
    TRY(no_arguments(call));
    // Serves both uniq and to_Set, so uniq too answers a Set and leaves the receiver a Bag.
    return make_array(Kind::Set, common::unique_values(items_of(call.receiver)));
}

Result<Value> for_each(MethodCall& call) {
    // The callback may add to or remove from the Bag during the walk. The extra handle keeps the
    // old buffer alive and unchanged, and the script gets back the elements as they were at the
    // start.
    Value snapshot = call.receiver;
    TRY(for_each_value(call.runtime, items_of(snapshot), call.arguments));
    return snapshot;
}

// ---- Changing ----

Result<Value> add_values(MethodCall& call, bool weak) {
    ArrayItems& items = mutable_array_items(call.receiver);
    for (const Value& argument : call.arguments)
        items.push_back(common::stored_arg(argument, weak));
    return call.receiver;
}

Result<Value> add(MethodCall& call) {
    return add_values(call, false);
}
Result<Value> add_weak(MethodCall& call) {
    return add_values(call, true);
}

Result<Value> remove_matching(MethodCall& call, bool only_first) {
    TRY(require_arity(call.name, call.arguments, 1));
    const Value& unwanted = call.arguments[0];
    // The search uses the read side, so a value that is not in the Bag leaves a shared buffer
    // uncopied.
    const auto& items = items_of(call.receiver);
    auto found = std::find_if(items.begin(), items.end(),
                              [&](const Value& item) { return item.strict_eq(unwanted); });
    if (found == items.end())
        return call.receiver;
    // The place is kept as a distance, because fetching the writer may give the receiver a new
    // buffer. After that found and items no longer belong to the elements being changed, while the
    // distance still names the same position.
    auto position = found - items.begin();
    ArrayItems& writable = mutable_array_items(call.receiver);
    // On [a, b, a], remove_first(a) leaves [b, a] and remove(a) leaves [b]. unwanted refers to the
    // argument, not to an element, so erasing does not disturb the comparison.
    if (only_first)
        writable.erase(writable.begin() + position);
    else
        erase_if(writable, [&](const Value& item) { return item.strict_eq(unwanted); });
    return call.receiver;
}

Result<Value> remove(MethodCall& call) {
    // Takes a value to compare with, unlike the Array's remove, which takes a predicate; for a Bag
    // that is remove_if.
    return remove_matching(call, false);
}
Result<Value> remove_first(MethodCall& call) {
    return remove_matching(call, true);
}

Result<Value> remove_if(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    auto callback = TRY(common::expect_function(call.arguments[0],
                                                "Collection method expects a function callback"));
    Value snapshot = call.receiver;
    // Assigned after the predicate has answered for the whole snapshot, so an error from it leaves
    // this assignment undone.
    call.receiver =
        make_array(Kind::Bag, TRY(kept_by_predicate(call.runtime, callback, items_of(snapshot))));
    return call.receiver;
}

Result<Value> clear(MethodCall& call) {
    TRY(no_arguments(call));
    // May give the receiver a new buffer instead of emptying the old one, so other holders of the
    // same elements keep them.
    clear_elements(call.receiver);
    return call.receiver;
}

} // namespace

const MethodTable& bag_methods() {
    // The three sort names share one function, which is handed the name in the call. uniq and
    // to_Set, and likewise add and push, are the same method under two names.
    static const MethodTable table = {
        {"length", elements::length},
        {"count", count},
        {"is_empty", elements::is_empty},
        {"empty", elements::is_empty},
        {"contains", contains},
        {"sum", elements::sum},
        {"product", elements::product},
        {"copy", copy},
        {"to_Array", elements::to_array},
        {"uniq", to_set},
        {"to_Set", to_set},
        {"to_Iterator", elements::to_iterator},
        {"all", elements::all},
        {"any", elements::any},
        {"first", elements::first},
        {"map", elements::map<common::CollectionTarget::Bag>},
        {"grep", elements::grep<common::CollectionTarget::Bag>},
        {"for_each_value", for_each},
        {"sort", elements::sorted_as_array},
        {"sortstr", elements::sorted_as_array},
        {"sortnum", elements::sorted_as_array},
        {"add", add},
        {"push", add},
        {"add_weak", add_weak},
        {"push_weak", add_weak},
        {"remove", remove},
        {"remove_first", remove_first},
        {"remove_if", remove_if},
        {"clear", clear},
    };
    return table;
}

} // namespace tevo::collection
