// The PairList and Pair methods. A PairList keeps its pairs in the order
// they were added and lets a key occur more than once; every view follows
// that order except sorted_keys.

#include "runtime/collection/callbacks.h"
#include "runtime/collection/method_table.h"
#include "runtime/collection/sort.h"
#include "runtime/value/records.h"

namespace tevo::collection {

namespace {

using common::require_arity;
using Pairs = std::vector<std::pair<std::string, Value>>;

const Pairs& pairs_of(const Value& list) {
    return pair_list_items(list);
}

Result<void> no_arguments(MethodCall& call) {
    return require_arity(call.name, call.arguments, 0);
}

// ---- Reading ----

Result<Value> kv(MethodCall& call) {
    TRY(no_arguments(call));
    std::vector<Value> items;
    // Each pair gives two elements, so a=1, b=2 becomes the flat list "a", 1, "b", 2.
    items.reserve(pairs_of(call.receiver).size() * 2);
    for (const auto& [key, value] : pairs_of(call.receiver)) {
        items.push_back(Value::string(key));
        items.push_back(value);
    }
    return make_array(Kind::Array, std::move(items));
}

// The earliest pair with the key wins: on a=1, a=2 the answer for "a" is 1. Without a match the
// second argument is returned if there is one, else a default Value. A key that is present with a
// null value counts as a match, so the fallback is not used for it.
Result<Value> get(MethodCall& call) {
    TRY(common::require_arity_range("get", call.arguments, 1, 2));
    std::string key = call.arguments[0].render();
    for (const auto& [name, value] : pairs_of(call.receiver))
        if (name == key)
            return value;
    return call.arguments.size() == 2 ? call.arguments[1] : Value();
}

// Gathers the values in list order; a key that does not occur gives an empty Array and no error.
Result<Value> get_all(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    std::string key = call.arguments[0].render();
    std::vector<Value> found;
    for (const auto& [name, value] : pairs_of(call.receiver))
        if (name == key)
            found.push_back(value);
    return make_array(Kind::Array, std::move(found));
}

// Only the key counts here: a pair with a null value is still present, unlike in `defined`.
Result<Value> has(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    std::string key = call.arguments[0].render();
    for (const auto& [name, value] : pairs_of(call.receiver))
        if (name == key)
            return Value::boolean(true);
    return Value::boolean(false);
}

Result<Value> defined(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    std::string key = call.arguments[0].render();
    // The search goes on past a null value, so a=null, a=1 counts as defined. A weak value is
    // resolved first, so what counts is what it refers to now and not that a reference is stored.
    for (const auto& [name, value] : pairs_of(call.receiver))
        if (name == key && !value.resolve_weak_value().is_null())
            return Value::boolean(true);
    return Value::boolean(false);
}

// One string per pair, so a key that occurs twice is listed twice.
std::vector<Value> key_strings(const Value& list) {
    std::vector<Value> keys;
    keys.reserve(pairs_of(list).size());
    for (const auto& [key, value] : pairs_of(list))
        keys.push_back(Value::string(key));
    return keys;
}

Result<Value> keys(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Array, key_strings(call.receiver));
}

Result<Value> sorted_keys(MethodCall& call) {
    TRY(no_arguments(call));
    const Pairs& pairs = pairs_of(call.receiver);
    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting positions spares moving the pairs, which must stay in their order in the receiver.
    // For the keys b, a, b the positions 0, 1, 2 are arranged so that 1 comes first, and the
    // result is a, b, b. Repeated keys are kept.
    merge_sort(order, [&](size_t a, size_t b) { return pairs[a].first < pairs[b].first; });
    std::vector<Value> keys;
    keys.reserve(order.size());
    for (size_t i : order)
        keys.push_back(Value::string(pairs[i].first));
    return make_array(Kind::Array, std::move(keys));
}

Result<Value> values(MethodCall& call) {
    TRY(no_arguments(call));
    std::vector<Value> items;
    items.reserve(pairs_of(call.receiver).size());
    for (const auto& [key, value] : pairs_of(call.receiver))
        items.push_back(value);
    return make_array(Kind::Array, std::move(items));
}

// Each element is a new Pair, so key and value stay together, where kv flattens them.
Result<Value> to_array(MethodCall& call) {
    TRY(no_arguments(call));
    std::vector<Value> items;
    items.reserve(pairs_of(call.receiver).size());
    for (const auto& [key, value] : pairs_of(call.receiver))
        items.push_back(make_pair(key, value));
    return make_array(Kind::Array, std::move(items));
}

// Walks the keys alone, not the pairs that to_array gives.
Result<Value> to_iterator(MethodCall& call) {
    TRY(no_arguments(call));
    return common::make_iterator(key_strings(call.receiver));
}

Result<Value> length(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::number(static_cast<double>(pairs_of(call.receiver).size()));
}

Result<Value> is_empty(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::boolean(pairs_of(call.receiver).empty());
}

Result<Value> copy(MethodCall& call) {
    TRY(no_arguments(call));
    // Handing back the same value is enough: the writers are copy-on-write, so the two part when
    // one of them is changed through mutable_pair_list.
    return call.receiver;
}

// ---- Walks that call back ----

enum class Walk { Keys, Values, Pairs };

Result<Value> for_each(MethodCall& call, Walk walk) {
    // The callback is taken from the arguments before the walk, so a wrong argument fails even on
    // an empty list.
    Callback callback(call.runtime, TRY(callback_argument(call.name, call.arguments)));
    // The loop holds references into this list's pairs. Walking the receiver itself would let a
    // callback that appends to it invalidate them.
    Value snapshot = call.receiver;
    for (const auto& [key, value] : pairs_of(snapshot)) {
        Value argument = walk == Walk::Keys     ? Value::string(key)
                         : walk == Walk::Values ? value
                                                : make_pair(key, value);
        // The first callback that fails ends the walk, and its error becomes the result of the
        // method.
        TRY(callback.call_unsettled(std::move(argument)));
    }
    // The caller gets the list as it was when the walk began, without pairs that a callback has
    // since added to the receiver.
    return snapshot;
}

Result<Value> for_each_key(MethodCall& call) {
    return for_each(call, Walk::Keys);
}
Result<Value> for_each_value(MethodCall& call) {
    return for_each(call, Walk::Values);
}
Result<Value> for_each_pair(MethodCall& call) {
    return for_each(call, Walk::Pairs);
}

// ---- Changing ----

Result<Value> append(MethodCall& call, bool weak) {
    TRY(require_arity(call.name, call.arguments, 2));
    // No search for the key takes place, so an existing pair is left as it is and the new one goes
    // to the end. The key is stored as rendered text, which is also what the lookups compare with.
    mutable_pair_list(call.receiver)
        .emplace_back(call.arguments[0].render(), common::stored_arg(call.arguments[1], weak));
    return call.receiver;
}

// Adds a pair and replaces none: after set("a", 2) on a=1 the list holds both, `get` still answers
// 1 and `get_all` answers 1, 2.
Result<Value> set(MethodCall& call) {
    return append(call, false);
}
Result<Value> set_weak(MethodCall& call) {
    return append(call, true);
}

// Two arguments: a key and a value. Any other number: each pair-like
// argument is appended as it is; everything else is passed over.
Result<Value> add(MethodCall& call) {
    // The count alone decides, so two Pairs passed together are taken as a key and a value, while
    // one or three Pairs are appended as pairs.
    if (call.arguments.size() == 2)
        return append(call, false);
    for (const Value& argument : call.arguments) {
        // An Array of two or more elements is pair-like too, so add(["a", 1]) appends a=1. The
        // error for any other argument is dropped on purpose here, and the loop goes on with the
        // next one.
        Result<std::pair<std::string, Value>> pair = common::expect_pair_like(argument);
        if (!pair.is_error())
            mutable_pair_list(call.receiver).push_back(pair.release_value());
    }
    return call.receiver;
}

Result<Value> clear(MethodCall& call) {
    TRY(no_arguments(call));
    // With other holders of the buffer, the writer would first copy all the pairs just to erase
    // them. A new empty list avoids that and leaves the other holders their pairs; a sole owner is
    // emptied in place.
    if (call.receiver.as<PairListBuffer>()->strong_count() > 1)
        call.receiver = make_pair_list({});
    else
        mutable_pair_list(call.receiver).clear();
    return call.receiver;
}

// A callback decides per pair (a failing one keeps its pair); a Pair
// removes nothing; anything else names the key whose pairs go.
Result<Value> remove(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    const Value& argument = call.arguments[0];
    // A shared cell is looked through, so a function or Pair held in one is treated like a plain
    // one.
    const Value& plain = argument.is(Kind::Cell) ? cell_content(argument) : argument;
    if (plain.is(Kind::Pair))
        return call.receiver;
    if (!plain.is(Kind::Function)) {
        std::string key = argument.render();
        const Pairs& pairs = pairs_of(call.receiver);
        // The search only reads, so a key that does not occur never asks for the writer and a
        // shared buffer is not copied for nothing. `pairs` must not be used after the writer is
        // called, since that may give the receiver another buffer.
        if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; }))
            std::erase_if(mutable_pair_list(call.receiver),
                          [&](const auto& p) { return p.first == key; });
        return call.receiver;
    }
    Callback callback(call.runtime, plain.ref<FunctionValue>());
    // The callback sees the pairs as they were at the start, and the receiver is not touched until
    // every pair has been decided.
    Value snapshot = call.receiver;
    Pairs kept;
    for (const auto& [key, value] : pairs_of(snapshot)) {
        Result<bool> answer = callback.holds(make_pair(key, value));
        // The error test has to come first, as there is no answer to read from a failed call. If
        // the callback fails for a=1 and answers true for b=2, a=1 stays and b=2 goes.
        if (answer.is_error() || !answer.value())
            kept.emplace_back(key, value);
    }
    // The kept pairs replace the whole list, so pairs that a callback added to the receiver during
    // the walk are not in the result.
    call.receiver = make_pair_list(std::move(kept));
    return call.receiver;
}

// ---- Pair ----

Result<Value> pair_key(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::string(pair_record(call.receiver).key);
}

Result<Value> pair_value(MethodCall& call) {
    TRY(no_arguments(call));
    return pair_record(call.receiver).value;
}

} // namespace

// Several names share one function: `all` is `get_all`, `exists` is `has`, `enumerate` is
// `to_Array` and `count` is `length`. `add` and `set` differ, since only `add` takes pair-like
// arguments. The table is built on the first call and lives until the program ends, so pointers to
// it stay valid.
const MethodTable& pairlist_methods() {
    static const MethodTable table = {
        {"kv", kv},
        {"get", get},
        {"get_all", get_all},
        {"all", get_all},
        {"has", has},
        {"exists", has},
        {"defined", defined},
        {"add", add},
        {"set", set},
        {"add_weak", set_weak},
        {"set_weak", set_weak},
        {"keys", keys},
        {"sorted_keys", sorted_keys},
        {"values", values},
        {"to_Array", to_array},
        {"enumerate", to_array},
        {"to_Iterator", to_iterator},
        {"count", length},
        {"length", length},
        {"empty", is_empty},
        {"is_empty", is_empty},
        {"copy", copy},
        {"clear", clear},
        {"remove", remove},
        {"for_each_key", for_each_key},
        {"for_each_value", for_each_value},
        {"for_each_pair", for_each_pair},
    };
    return table;
}

// Both methods only read, so no method changes a Pair through this table.
const MethodTable& pair_methods() {
    static const MethodTable table = {
        {"key", pair_key},
        {"value", pair_value},
    };
    return table;
}

} // namespace tevo::collection

namespace tevo::collection::common {

Result<Value> construct_pairlist(const Positional& positional, const Named& named) {
    TRY(refuse_named("PairList", named));
    std::vector<std::pair<std::string, Value>> pairs;
    pairs.reserve(positional.size());
    for (const Value& argument : positional)
        pairs.push_back(TRY(expect_pair_like(argument)));
    return make_pair_list(std::move(pairs));
}

// One positional argument must be pair-like; two are a key, which is rendered to text, and a
// value. The named `pair` is looked at only when there are no positional arguments, and the first
// of that name is used. Three or more positional arguments, or none and no `pair`, give the error
// at the end.
Result<Value> construct_pair(const Positional& positional, const Named& named) {
    auto from = [](std::pair<std::string, Value> pair) {
        return make_pair(std::move(pair.first), std::move(pair.second));
    };
    if (positional.size() == 1)
        return from(TRY(expect_pair_like(positional[0])));
    if (positional.size() == 2)
        return make_pair(positional[0].render(), positional[1]);
    if (positional.empty())
        for (const NamedArgument& argument : named)
            if (argument.name == "pair")
                return from(TRY(expect_pair_like(argument.value)));
    return TevoCoreError::runtime(
        "Pair constructor expects a pair: named 'pair' or two positional values");
}

// Order counts: a=1, b=2 differs from b=2, a=1. The size check comes first because the loop
// indexes `right` by the length of `left`, and two empty lists are equal. The left value is the
// first operand of strict_eq.
bool pairlist_eq(const std::vector<std::pair<std::string, Value>>& left,
                 const std::vector<std::pair<std::string, Value>>& right) {
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].first != right[i].first || !left[i].second.strict_eq(right[i].second))
            return false;
    return true;
}

} // namespace tevo::collection::common
