// The Set methods. A Set keeps insertion order and never two strictly
// equal elements; membership and insertion go through the Set's hash
// index, and the set algebra through one built for the call, so that
// neither costs a scan per element.

#include "runtime/collection/array.h"
#include "runtime/collection/callbacks.h"
#include "runtime/collection/distinct_list.h"
#include "runtime/collection/element_index.h"
#include "runtime/collection/element_methods.h"
#include "runtime/collection/method_table.h"
#include "runtime/value/records.h"

#include <algorithm>

namespace tevo::collection {

namespace {

using common::require_arity;

// Gives a reference to the list the Set holds, not a copy, so code that needs elements of its own
// takes to_vector() from it first.
const ArrayItems& items_of(const Value& set) {
    return array_items(set);
}

// Looks for no duplicates itself: callers must pass a list that is already distinct. They do so by
// releasing a DistinctList, by picking from one Set, or by appending to the receiver's elements
// only those it lacks.
Value set_of(std::vector<Value> distinct) {
    return make_array(Kind::Set, std::move(distinct));
}

Result<void> no_arguments(MethodCall& call) {
    return require_arity(call.name, call.arguments, 0);
}

// The arity check comes first because arguments[0] exists only once it has passed. The lookup
// yields a position if there is one, and only its presence matters here.
Result<Value> contains(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    return Value::boolean(
        find_element(*call.receiver.as<ArrayBuffer>(), call.arguments[0]).has_value());
}

// Hands back the receiver value itself; no element is visited.
Result<Value> copy(MethodCall& call) {
    TRY(no_arguments(call));
    return call.receiver;
}

Result<Value> to_bag(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Bag, items_of(call.receiver));
}

Result<Value> for_each(MethodCall& call) {
    // The walk reads through a handle of its own, so a callback that assigns to the receiver
    // cannot release the list while it is being walked. The same handle is the result.
    Value snapshot = call.receiver;
    TRY(for_each_value(call.runtime, items_of(snapshot), call.arguments));
    return snapshot;
}

// ---- Set algebra: exactly one Set argument ----

Result<std::vector<Value>> set_argument(MethodCall& call) {
    // The count is tested before the argument is touched, and either failure leaves the calling
    // method through its TRY before it has built anything.
    TRY(require_arity(call.name, call.arguments, 1));
    return common::expect_set(call.arguments[0]);
}

// The receiver's elements come first in their own order, then those of the other Set that are new,
// in theirs: {3, 1} with {1, 4} gives {3, 1, 4}, since add passes over the second 1.
Result<Value> set_union(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    DistinctList result = DistinctList::of_distinct(items_of(call.receiver).to_vector());
    for (Value& item : other)
        result.add(std::move(item));
    return set_of(result.release());
}

// The receiver's elements that are (or are not) in the other Set.
std::vector<Value> receiver_elements_in(const Value& receiver, std::vector<Value> other,
                                        bool wanted) {
    // The index takes over the list it is given, so a caller that still needs its elements must
    // pass a copy.
    DistinctList index = DistinctList::of_distinct(std::move(other));
    std::vector<Value> kept;
    // Walking the receiver rather than the index keeps the receiver's order. For receiver {1, 2,
    // 3} and other {2, 4}, `wanted` true keeps {2} and false keeps {1, 3}.
    for (const Value& item : items_of(receiver))
        if (index.contains(item) == wanted)
            kept.push_back(item);
    return kept;
}

Result<Value> difference(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    return set_of(receiver_elements_in(call.receiver, std::move(other), false));
}

Result<Value> intersection(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    return set_of(receiver_elements_in(call.receiver, std::move(other), true));
}

// Joins two one-sided differences, the receiver's part first: {1, 2, 3} and {2, 4} give 1 and 3
// from the receiver, then 4 from the argument. The two parts share no element, so the joined list
// is distinct.
Result<Value> symmetric_difference(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    // `other` is copied here, not moved, because the loop below still walks it.
    std::vector<Value> result = receiver_elements_in(call.receiver, other, false);
    DistinctList mine = DistinctList::of_distinct(items_of(call.receiver).to_vector());
    for (Value& item : other)
        if (!mine.contains(item))
            result.push_back(std::move(item));
    return set_of(std::move(result));
}

// Whether every element of `items` has a strictly equal one in `other`.
bool all_in(std::span<const Value> items, std::vector<Value> other) {
    // An empty `items` never enters the loop and gives true, so the empty Set is a subset of every
    // Set.
    DistinctList index = DistinctList::of_distinct(std::move(other));
    for (const Value& item : items)
        if (!index.contains(item))
            return false;
    return true;
}

Result<Value> is_subset(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    return Value::boolean(all_in(items_of(call.receiver), std::move(other)));
}

// The subset test with the sides exchanged: the argument's elements are looked up in an index
// built from a copy of the receiver's.
Result<Value> is_superset(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    return Value::boolean(all_in(other, items_of(call.receiver).to_vector()));
}

// Builds the whole intersection and asks whether it is empty, so an empty Set on either side gives
// true.
Result<Value> is_disjoint(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    return Value::boolean(receiver_elements_in(call.receiver, std::move(other), true).empty());
}

Result<Value> equals(MethodCall& call) {
    std::vector<Value> other = TRY(set_argument(call));
    // With equal sizes and no duplicates on either side, a one-way test is enough. Without this
    // check {1, 2} would equal {1, 2, 3}, as all of its elements are found there. Order plays no
    // part.
    if (other.size() != items_of(call.receiver).size())
        return Value::boolean(false);
    return Value::boolean(all_in(items_of(call.receiver), std::move(other)));
}

// ---- Changing ----

Result<Value> add_values(MethodCall& call, bool weak) {
    // Arguments go in one at a time, so each is compared with those before it as well: adding 2, 2
    // to {1} appends the first 2 and finds the second already present.
    for (const Value& argument : call.arguments)
        insert_unique(call.receiver, common::stored_arg(argument, weak));
    // A call without arguments must still hand back a Set of its own.
    return call.receiver;
}

Result<Value> add(MethodCall& call) {
    return add_values(call, false);
}
Result<Value> add_weak(MethodCall& call) {
    return add_values(call, true);
}

Result<Value> remove(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    const Value& unwanted = call.arguments[0];
    const auto& items = items_of(call.receiver);
    // Looks before changing, so that removing an absent value never asks for the mutable list. A
    // Set holds at most one strictly equal element, so at most one is erased.
    bool present = std::any_of(items.begin(), items.end(),
                               [&](const Value& item) { return item.strict_eq(unwanted); });
    if (present)
        erase_if(mutable_array_items(call.receiver),
                 [&](const Value& item) { return item.strict_eq(unwanted); });
    return call.receiver;
}

Result<Value> remove_if(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    auto callback = TRY(common::expect_function(call.arguments[0],
                                                "Collection method expects a function callback"));
    // The callback is script code and may reach the receiver while the predicate runs, so the
    // elements are read from this handle.
    Value snapshot = call.receiver;
    // The receiver is replaced only once the predicate has run without error; a failing callback
    // returns from the TRY and leaves this assignment undone.
    call.receiver = set_of(TRY(kept_by_predicate(call.runtime, callback, items_of(snapshot))));
    return call.receiver;
}

Result<Value> clear(MethodCall& call) {
    TRY(no_arguments(call));
    clear_elements(call.receiver);
    return call.receiver;
}

} // namespace

const MethodTable& set_methods() {
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid. Several names share one function, such as `add` and `push`, and a change to it
    // shows under each of them.
    static const MethodTable table = {
        {"length", elements::length},
        {"count", elements::length},
        {"is_empty", elements::is_empty},
        {"empty", elements::is_empty},
        {"contains", contains},
        {"copy", copy},
        {"to_Array", elements::to_array},
        {"to_Bag", to_bag},
        {"to_Iterator", elements::to_iterator},
        {"all", elements::all},
        {"any", elements::any},
        {"first", elements::first},
        {"map", elements::map<common::CollectionTarget::Set>},
        {"grep", elements::grep<common::CollectionTarget::Set>},
        {"for_each_value", for_each},
        {"sort", elements::sorted_as_array},
        {"sortstr", elements::sorted_as_array},
        {"sortnum", elements::sorted_as_array},
        {"union", set_union},
        {"difference", difference},
        {"intersection", intersection},
        {"symmetric_difference", symmetric_difference},
        {"is_subset", is_subset},
        {"is_superset", is_superset},
        {"is_disjoint", is_disjoint},
        {"equals", equals},
        {"add", add},
        {"push", add},
        {"add_weak", add_weak},
        {"push_weak", add_weak},
        {"remove", remove},
        {"remove_if", remove_if},
        {"clear", clear},
    };
    return table;
}

} // namespace tevo::collection
