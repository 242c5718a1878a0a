// The Dict methods. A Dict keeps no order of its own: every view walks the
// keys in byte order, from the list that the table caches until its next
// write. Key arguments are rendered, so 1 and "1" name the same entry.

#include "runtime/collection/callbacks.h"
#include "runtime/collection/method_table.h"
#include "runtime/value/records.h"

namespace tevo::collection {

namespace {

using common::require_arity;

// For reading only, from a Dict or a read-only Dict alike. Writers go through mutable_dict
// instead.
const DictBuffer& table_of(const Value& dict) {
    return dict_buffer(dict);
}

// A copy of the receiver: the same buffer for a Dict, a new Dict for the
// entries of a read-only one.
Value copy_of(const Value& receiver) {
    // Costs no copying of entries, but raises the buffer's owner count, which clear looks at.
    if (receiver.is(Kind::Dict))
        return receiver;
    auto* buffer = new DictBuffer();
    buffer->entries = table_of(receiver).entries;
    return make_dict(Kind::Dict, buffer);
}

// The value under the key, or Null.
Value entry_or_null(const Value& dict, std::string_view key) {
    // A missing key and a stored Null give the same result here. Callers that must tell them apart
    // look in the table themselves, as get and has do.
    const auto& entries = table_of(dict).entries;
    auto found = entries.find(key);
    return found == entries.end() ? Value() : found->second;
}

Result<void> no_arguments(MethodCall& call) {
    return require_arity(call.name, call.arguments, 0);
}

// ---- Reading ----

Result<Value> kv(MethodCall& call) {
    // Flattens the entries into one list, each key directly followed by its value: {b: 2, a: 1}
    // gives ["a", 1, "b", 2]. Hence the room for twice the number of keys.
    TRY(no_arguments(call));
    auto keys = common::sorted_keys(table_of(call.receiver));
    std::vector<Value> items;
    items.reserve(keys->size() * 2);
    for (const KeyText& key : *keys) {
        items.push_back(key.as_value());
        items.push_back(entry_or_null(call.receiver, key));
    }
    return make_array(Kind::Array, std::move(items));
}

Result<Value> get(MethodCall& call) {
    TRY(common::require_arity_range("get", call.arguments, 1, 2));
    const auto& entries = table_of(call.receiver).entries;
    auto found = entries.find(call.arguments[0].render());
    if (found != entries.end())
        return found->second;
    // The default stands in for a missing key only. An entry that holds Null is found above and
    // returned as Null, even when a default was given.
    return call.arguments.size() == 2 ? call.arguments[1] : Value();
}

// Asks only whether the key is there, so an entry holding Null counts as present.
Result<Value> has(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    return Value::boolean(table_of(call.receiver).entries.contains(call.arguments[0].render()));
}

// Present, and not Null even when read through a weak reference.
Result<Value> defined(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    const auto& entries = table_of(call.receiver).entries;
    auto found = entries.find(call.arguments[0].render());
    // An entry whose weak reference now resolves to Null is not defined, although has still
    // reports its key. The test against end() must come first, as found may be read only after it.
    return Value::boolean(found != entries.end() && !found->second.resolve_weak_value().is_null());
}

std::vector<Value> key_strings(const Value& dict) {
    auto keys = common::sorted_keys(table_of(dict));
    std::vector<Value> items;
    items.reserve(keys->size());
    for (const KeyText& key : *keys)
        items.push_back(key.as_value());
    return items;
}

Result<Value> keys(MethodCall& call) {
    TRY(no_arguments(call));
    // Table keys are unique, so the list can become a Set without a search for duplicates.
    return make_array(Kind::Set, key_strings(call.receiver));
}

// Shares its name with the helper that lists a table's keys, which is why calls to that helper in
// this namespace are written with common:: in front.
Result<Value> sorted_keys(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Array, key_strings(call.receiver));
}

Result<Value> values(MethodCall& call) {
    TRY(no_arguments(call));
    auto keys = common::sorted_keys(table_of(call.receiver));
    std::vector<Value> items;
    items.reserve(keys->size());
    for (const KeyText& key : *keys)
        items.push_back(entry_or_null(call.receiver, key));
    // A Bag, because different keys may hold equal values and each one has to be kept: {a: 1, b:
    // 1} gives two elements.
    return make_array(Kind::Bag, std::move(items));
}

// Each pair holds a copy of its value taken now. to_array and enumerate return the same pairs and
// differ only in the kind of collection around them.
std::vector<Value> entry_pairs(const Value& dict) {
    auto keys = common::sorted_keys(table_of(dict));
    std::vector<Value> pairs;
    pairs.reserve(keys->size());
    for (const KeyText& key : *keys)
        pairs.push_back(make_pair(key.str(), entry_or_null(dict, key)));
    return pairs;
}

Result<Value> to_array(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Array, entry_pairs(call.receiver));
}

Result<Value> enumerate(MethodCall& call) {
    TRY(no_arguments(call));
    return make_array(Kind::Bag, entry_pairs(call.receiver));
}

Result<Value> to_iterator(MethodCall& call) {
    TRY(no_arguments(call));
    // Iterates over the keys, not the values or pairs. The list is built at this point, so keys
    // added to the Dict later do not appear in it.
    return common::make_iterator(key_strings(call.receiver));
}

Result<Value> length(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::number(static_cast<double>(table_of(call.receiver).entries.size()));
}

Result<Value> is_empty(MethodCall& call) {
    TRY(no_arguments(call));
    return Value::boolean(table_of(call.receiver).entries.empty());
}

Result<Value> copy(MethodCall& call) {
    TRY(no_arguments(call));
    return copy_of(call.receiver);
}

// ---- Walks that call back ----

enum class Walk { Keys, Values, Pairs };

// The results are not settled; the first error ends the walk.
Result<Value> for_each(MethodCall& call, Walk walk) {
    Callback callback(call.runtime, TRY(callback_argument(call.name, call.arguments)));
    // The walk reads keys and values from this copy instead of the receiver, which the callback
    // may reach through script code. The copy is also the method's result, so a read-only Dict
    // comes back as an ordinary one.
    Value snapshot = copy_of(call.receiver);
    auto keys = common::sorted_keys(table_of(snapshot));
    for (const KeyText& key : *keys) {
        Value argument = walk == Walk::Keys ? key.as_value()
                         : walk == Walk::Values
                             ? entry_or_null(snapshot, key)
                             : make_pair(key.str(), entry_or_null(snapshot, key));
        // The answer is thrown away, and a Task is not waited for. TRY is still needed so that a
        // failed call ends the walk.
        TRY(callback.call_unsettled(std::move(argument)));
    }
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

void put(Value& dict, std::string key, Value stored) {
    // An existing entry under the same key is overwritten, so the last write wins.
    mutable_dict(dict).entries.insert_or_assign(std::move(key), std::move(stored));
}

// Rendering the key means that storing under 1 and then under "1" leaves one entry. The changed
// receiver is returned so that it can be stored back where it came from.
Result<Value> store(MethodCall& call, bool weak) {
    TRY(require_arity(call.name, call.arguments, 2));
    put(call.receiver, call.arguments[0].render(), common::stored_arg(call.arguments[1], weak));
    return call.receiver;
}

Result<Value> set(MethodCall& call) {
    return store(call, false);
}
Result<Value> set_weak(MethodCall& call) {
    return store(call, true);
}

// Two arguments: a key and a value. Any other number: each pair-like
// Array is stored; everything else is passed over.
Result<Value> add(MethodCall& call) {
    // The count alone decides: two Arrays given together are not two pairs. The first is rendered
    // as the key and the second becomes its value.
    if (call.arguments.size() == 2)
        return store(call, false);
    for (const Value& argument : call.arguments) {
        // Looks through one shared cell, so an Array held in a variable's cell is treated like one
        // passed directly.
        const Value& plain = argument.is(Kind::Cell) ? cell_content(argument) : argument;
        if (!plain.is(Kind::Array))
            continue;
        // An Array too short to be a pair fails here and is skipped without an error; the
        // remaining arguments are still handled.
        Result<std::pair<std::string, Value>> pair = common::expect_pair_like(plain);
        if (pair.is_error())
            continue;
        auto [key, value] = pair.release_value();
        // Composites go into shared cells, as they do when store keeps a value strongly. No weak
        // form is made on this path.
        put(call.receiver, std::move(key), Value::into_shared_if_composite(std::move(value)));
    }
    return call.receiver;
}

Result<Value> clear(MethodCall& call) {
    TRY(no_arguments(call));
    // With other holders of the buffer, the receiver moves to a new empty one and they keep their
    // entries. A sole owner empties its table in place.
    if (call.receiver.as<DictBuffer>()->strong_count() > 1)
        call.receiver = make_dict(Kind::Dict, new DictBuffer());
    else
        mutable_dict(call.receiver).entries.clear();
    return call.receiver;
}

// A callback decides per entry (its first error ends the walk, keeping
// the removals made so far); a Pair removes nothing; anything else names
// the key to remove.
Result<Value> remove(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    const Value& argument = call.arguments[0];
    const Value& plain = argument.is(Kind::Cell) ? cell_content(argument) : argument;
    if (plain.is(Kind::Pair))
        return call.receiver;
    if (!plain.is(Kind::Function)) {
        std::string key = argument.render();
        // Checks with read access first, so removing an absent key never asks for a writable
        // table.
        if (table_of(call.receiver).entries.contains(key))
            mutable_dict(call.receiver).entries.erase(key);
        return call.receiver;
    }
    Callback callback(call.runtime, plain.ref<FunctionValue>());
    // The key list is held through a shared pointer and outlives changes to the table, so entries
    // can be erased while it is walked.
    auto keys = common::sorted_keys(table_of(call.receiver));
    for (const KeyText& key : *keys) {
        Value pair = make_pair(key.str(), entry_or_null(call.receiver, key));
        // The callback finishes before the writable table is asked for, so no reference into the
        // table is held while script code runs. For {a: 1, b: 2, c: 3} and a test for values above
        // 1, b and c go; if the call for c fails, b stays removed.
        if (TRY(callback.holds(std::move(pair))))
            mutable_dict(call.receiver).entries.erase(key);
    }
    return call.receiver;
}

} // namespace

const MethodTable& dict_methods() {
    // Built on the first call and shared by later ones. Several names lead to one function, so a
    // change to has also changes exists and contains. add_weak is set_weak under another name: it
    // takes exactly a key and a value, and does not accept the pair-like Arrays that add does.
    static const MethodTable table = {
        {"kv", kv},
        {"get", get},
        {"set", set},
        {"add", add},
        {"has", has},
        {"exists", has},
        {"contains", has},
        {"defined", defined},
        {"keys", keys},
        {"sorted_keys", sorted_keys},
        {"values", values},
        {"to_Array", to_array},
        {"enumerate", enumerate},
        {"to_Iterator", to_iterator},
        {"count", length},
        {"length", length},
        {"empty", is_empty},
        {"is_empty", is_empty},
        {"copy", copy},
        {"clear", clear},
        {"remove", remove},
        {"set_weak", set_weak},
        {"add_weak", set_weak},
        {"for_each_key", for_each_key},
        {"for_each_value", for_each_value},
        {"for_each_pair", for_each_pair},
    };
    return table;
}

} // namespace tevo::collection
