// The Array methods. The changing ones write through the copy-on-write
// writers, so a receiver nobody else shares is changed where it lies and
// push, pop and set cost O(1) amortised. Methods that call back into the
// script walk their own copy of the receiver, never the receiver itself.

#include "runtime/collection/array.h"

#include "common/text_limits.h"
#include "runtime/collection/callbacks.h"
#include "runtime/collection/element_methods.h"
#include "runtime/collection/method_table.h"
#include "runtime/collection/sort.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tevo::collection {

namespace {

using common::require_arity;

// How far one `set` may grow an Array past its end, as for element
// writes: further would allocate memory out of all proportion to the
// script.
constexpr uint64_t kMaxArrayGrowth = uint64_t{1} << 24;

const ArrayItems& items_of(const Value& array) {
    return array_items(array);
}

Value array_of(ArrayItems items) {
    // The items are taken by value and moved on, so a caller handing over a finished list pays for
    // no second copy.
    return make_array(Kind::Array, std::move(items));
}

// A copy of the receiver: the same buffer for an Array, a new Array for
// the elements of a read-only one.
Value copy_of(const Value& receiver) {
    if (receiver.is(Kind::Array))
        return receiver;
    return array_of(items_of(receiver));
}

Result<void> no_arguments(MethodCall& call) {
    // call.name is the name the script used, so copy called as to_Array reports its error under
    // to_Array.
    return require_arity(call.name, call.arguments, 0);
}

// ---- Reading ----

Result<Value> get(MethodCall& call) {
    return common::collection_get(items_of(call.receiver), call.arguments);
}

Result<Value> contains(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    for (const Value& item : items_of(call.receiver))
        if (item.strict_eq(call.arguments[0]))
            return Value::boolean(true);
    return Value::boolean(false);
}

Result<Value> copy(MethodCall& call) {
    TRY(no_arguments(call));
    return copy_of(call.receiver);
}

Result<Value> to_set(MethodCall& call) {
    return make_array(Kind::Set, common::unique_values(items_of(call.receiver)));
}

Result<Value> to_bag(MethodCall& call) {
    return make_array(Kind::Bag, items_of(call.receiver));
}

Result<Value> head(MethodCall& call) {
    uint64_t count = TRY(common::optional_count(call.arguments, 1));
    const auto& items = items_of(call.receiver);
    // The count is cut to the length before the cast, which keeps the iterator inside the list: 10
    // on three items takes all three, 0 takes none.
    auto end = items.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(count, items.size()));
    return array_of(ArrayItems(items.begin(), end));
}

Result<Value> tail(MethodCall& call) {
    uint64_t count = TRY(common::optional_count(call.arguments, 1));
    const auto& items = items_of(call.receiver);
    // Counted back from the end: 2 on five items starts at position 3, and 0 starts at the end,
    // giving an empty Array.
    auto start = items.end() - static_cast<ptrdiff_t>(std::min<uint64_t>(count, items.size()));
    return array_of(ArrayItems(start, items.end()));
}

// A bound of `slice`: counted from the end when negative, then clamped to
// the list.
size_t slice_bound(int64_t bound, size_t length) {
    auto n = static_cast<int64_t>(length);
    if (bound < 0)
        bound += n;
    // With five elements, -2 becomes 3, -9 becomes -4 and then 0, and 8 becomes 5. The length
    // itself is a valid bound, because it marks the place after the last element.
    return static_cast<size_t>(std::clamp<int64_t>(bound, 0, n));
}

Result<Value> slice(MethodCall& call) {
    if (call.arguments.empty() || call.arguments.size() > 2)
        return TevoCoreError::runtime("slice() expects one or two arguments");
    const auto& items = items_of(call.receiver);
    // A start that does not convert reads as 0, so the slice begins at the first element.
    size_t start = slice_bound(common::integer_argument(call.arguments[0]), items.size());
    size_t end = items.size();
    if (call.arguments.size() == 2) {
        // An end that does not convert means "to the end".
        Result<double> number = call.arguments[1].to_number();
        if (!number.is_error())
            end = slice_bound(common::integer_argument(call.arguments[1]), items.size());
    }
    // The two bounds may come in either order. slice(4, 1) on five elements takes positions 1 to
    // 3, just as slice(1, 4) does; without the swap the iterator range would run backwards, which
    // is undefined. Equal bounds give an empty Array.
    auto low = items.begin() + static_cast<ptrdiff_t>(std::min(start, end));
    auto high = items.begin() + static_cast<ptrdiff_t>(std::max(start, end));
    return array_of(ArrayItems(low, high));
}

// The fallback of `join` for an element that has no text: the callback's
// answer for it, or the fallback argument's text (converted once).
Result<std::string> join_fallback(MethodCall& call, const Value& item,
                                  std::optional<std::string>& fallback_text) {
    const Value& fallback = call.arguments[1];
    if (fallback.is(Kind::Function)) {
        // The callback is asked again for each element without text. An error from it, or an
        // answer that has no text either, ends the join.
        Value answer = TRY(Callback(call.runtime, fallback.ref<FunctionValue>()).call(item));
        return call.runtime.value_to_operator_string(answer);
    }
    // The text is stored in join's own variable on first need, so a fallback that no element calls
    // for is not converted and cannot make the join fail.
    if (!fallback_text)
        fallback_text = TRY(call.runtime.value_to_operator_string(fallback));
    return *fallback_text;
}

Result<void> append_bounded(std::string& joined, std::string_view piece, size_t limit) {
    // Tested before the text grows, so joined does not pass the limit even for a moment. A result
    // of exactly the limit is allowed.
    if (joined.size() + piece.size() > limit)
        return text_too_large("join", limit);
    joined += piece;
    return {};
}

Result<Value> join(MethodCall& call) {
    TRY(common::require_arity_range("join", call.arguments, 1, 2));
    std::string separator = TRY(call.runtime.value_to_operator_string(call.arguments[0]));
    // The extra handle marks the buffer as shared. Should a fallback callback write to the
    // receiver, the writer makes a new buffer, and the loop below goes on over the old elements
    // with its iterators intact.
    Value snapshot = call.receiver;
    // One separator stands between each two elements, so one element and no elements both need
    // none. The empty case is tested apart because 0 - 1 would wrap round to a huge count.
    size_t gaps = items_of(snapshot).empty() ? 0 : items_of(snapshot).size() - 1;
    const size_t limit = call.runtime.largest_text();
    // Refuses early when the separators alone would pass the limit. Dividing avoids a product that
    // could overflow, and testing gaps first avoids dividing by zero. With a limit of 100 and 11
    // elements there are 10 gaps, so a separator of 11 bytes is refused here and one of 10 goes on
    // to the loop.
    if (gaps && separator.size() > limit / gaps)
        return text_too_large("join", limit);
    std::optional<std::string> fallback_text;
    std::string joined;
    bool first = true;
    for (const Value& item : items_of(snapshot)) {
        if (!first)
            TRY(append_bounded(joined, separator, limit));
        first = false;
        Result<std::string> text = call.runtime.value_to_operator_string(item);
        if (text.is_error()) {
            // Without a second argument the element's own conversion error goes to the caller;
            // with one, the error is dropped and the fallback supplies the text.
            if (call.arguments.size() == 1)
                return text.release_error();
            text = TRY(join_fallback(call, item, fallback_text));
        }
        TRY(append_bounded(joined, text.value(), limit));
    }
    return Value::string(std::move(joined));
}

// ---- Ordering and selection ----

Result<Value> reverse(MethodCall& call) {
    TRY(no_arguments(call));
    // Reverses a list of its own, so the receiver keeps its order and the script gets a new Array.
    ArrayItems items = items_of(call.receiver);
    std::reverse(items.begin(), items.end());
    return array_of(std::move(items));
}

Result<Value> sort(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    auto callback = TRY(
        common::expect_function(call.arguments[0], "Collection sort expects a function callback"));
    // The comparison callback may change the receiver while the sort runs. Holding the old buffer
    // keeps the sort on the elements it began with, and the result is a new Array.
    Value snapshot = call.receiver;
    return array_of(
        TRY(sorted_by_callback(call.runtime, callback, items_of(snapshot).to_vector())));
}

// The elements in the order of their keys, stably.
template <typename Key>
ArrayItems ordered_by(std::span<const Value> items, const std::vector<Key>& keys) {
    // Positions are sorted instead of elements, so that keys[i] goes on belonging to items[i].
    // Keys 3, 1, 2 give the order 1, 2, 0, and the elements are then copied out in that order.
    // There must be one key for each item.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Strictly less, so equal keys count as neither before nor after each other and keep the order
    // they had.
    merge_sort(order, [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    ArrayItems sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(items[i]);
    return sorted;
}

Result<Value> sortstr(MethodCall& call) {
    TRY(no_arguments(call));
    const auto& items = items_of(call.receiver);
    // Rendering runs no script code, so each key is made once.
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const Value& item : items)
        keys.push_back(item.render());
    return array_of(ordered_by(items, keys));
}

Result<Value> sortnum(MethodCall& call) {
    TRY(no_arguments(call));
    const auto& items = items_of(call.receiver);
    std::vector<double> keys;
    keys.reserve(items.size());
    for (const Value& item : items) {
        Result<double> number = item.to_number();
        // An element that does not convert is sorted as if it were 0, which places it after the
        // negative numbers and before the positive ones.
        keys.push_back(number.is_error() ? 0.0 : number.value());
    }
    // NaN keys are neither before nor after anything; the merge sort takes
    // that without harm.
    ArrayItems sorted = ordered_by(items, keys);
    // The result holds the numbers themselves: an element that converts is replaced by its number,
    // and one that does not keeps its original value at the place its 0 key gave it.
    for (Value& item : sorted) {
        Result<double> number = item.to_number();
        if (!number.is_error())
            item = Value::number(number.value());
    }
    return array_of(std::move(sorted));
}

Result<Value> shuffle(MethodCall& call) {
    TRY(no_arguments(call));
    return array_of(TRY(shuffled_values(items_of(call.receiver))));
}

Result<Value> sample(MethodCall& call) {
    uint64_t count = TRY(common::optional_count(call.arguments, 1));
    std::vector<Value> items = TRY(shuffled_values(items_of(call.receiver)));
    // The whole list is shuffled and then cut, so no position is drawn twice. The test matters
    // because resize would otherwise lengthen the list with Null: a count of 10 on three items
    // answers all three, in shuffled order.
    if (count < items.size())
        items.resize(static_cast<size_t>(count));
    return array_of(std::move(items));
}

// ---- Callbacks ----

Result<Value> first_index(MethodCall& call) {
    TRY(require_arity("first_index", call.arguments, 1));
    Callback callback(call.runtime,
                      TRY(common::expect_function(
                          call.arguments[0], "Collection method expects a function callback")));
    // The callback can change the receiver, so the walk holds the buffer as it was; items refers
    // into it and stays valid until the method returns.
    Value snapshot = call.receiver;
    const auto& items = items_of(snapshot);
    for (size_t i = 0; i < items.size(); ++i)
        if (TRY(callback.holds(items[i])))
            return Value::number(static_cast<double>(i));
    // No match is answered with -1 rather than Null or an error, and so is an empty Array.
    return Value::number(-1);
}

Result<Value> reduce(MethodCall& call) {
    Value snapshot = call.receiver;
    // The last argument is all that separates reduce from reductions; both walk a held snapshot,
    // since the callback may write to the receiver.
    return reduce_values(call.runtime, items_of(snapshot), call.arguments, false);
}

Result<Value> reductions(MethodCall& call) {
    Value snapshot = call.receiver;
    return reduce_values(call.runtime, items_of(snapshot), call.arguments, true);
}

Result<Value> for_each(MethodCall& call) {
    // copy_of is used here, not a plain handle, because the snapshot is also the answer: a
    // read-only receiver yields an ordinary Array. It holds the elements as they were before the
    // first callback.
    Value snapshot = copy_of(call.receiver);
    TRY(for_each_value(call.runtime, items_of(snapshot), call.arguments));
    return snapshot;
}

Result<Value> remove(MethodCall& call) {
    TRY(require_arity(call.name, call.arguments, 1));
    auto callback = TRY(common::expect_function(call.arguments[0],
                                                "Collection method expects a function callback"));
    Value snapshot = call.receiver;
    // The kept elements are gathered in full before the receiver is replaced. If the callback
    // fails on any element, TRY returns first and the receiver is not assigned.
    call.receiver = array_of(TRY(kept_by_predicate(call.runtime, callback, items_of(snapshot))));
    return call.receiver;
}

// ---- Changing ----

Result<Value> append_values(MethodCall& call, bool weak) {
    // The arguments are moved into the Array, so nothing may rely on call.arguments after this.
    push_values(call.receiver, call.arguments, weak);
    return call.receiver;
}

Result<Value> push(MethodCall& call) {
    return append_values(call, false);
}
Result<Value> push_weak(MethodCall& call) {
    return append_values(call, true);
}

Result<Value> prepend_values(MethodCall& call, bool weak) {
    // The values are put in storage form first and then inserted in one go. That keeps their
    // order, so unshift(a, b) on [c] gives [a, b, c], where inserting them singly at the front
    // would give [b, a, c].
    std::vector<Value> stored;
    stored.reserve(call.arguments.size());
    for (Value& argument : call.arguments)
        stored.push_back(common::stored_arg(std::move(argument), weak));
    ArrayItems& items = mutable_array_items(call.receiver);
    items.insert(items.begin(), std::make_move_iterator(stored.begin()),
                 std::make_move_iterator(stored.end()));
    return call.receiver;
}

Result<Value> unshift(MethodCall& call) {
    return prepend_values(call, false);
}
Result<Value> unshift_weak(MethodCall& call) {
    return prepend_values(call, true);
}

Result<Value> pop(MethodCall& call) {
    TRY(no_arguments(call));
    return pop_value(call.receiver);
}

Result<Value> shift(MethodCall& call) {
    TRY(no_arguments(call));
    // Asked before the writer is fetched, so an empty Array answers Null without its buffer being
    // copied when others share it.
    if (items_of(call.receiver).empty())
        return Value();
    ArrayItems& items = mutable_array_items(call.receiver);
    // The value is moved out first, because the erase then destroys or overwrites that slot.
    Value first_item = std::move(items.front());
    items.erase(items.begin());
    return first_item;
}

Result<Value> store_at(MethodCall& call, bool weak) {
    TRY(require_arity(call.name, call.arguments, 2));
    size_t length = items_of(call.receiver).size();
    int64_t index = common::signed_index(length, call.arguments[0]);
    // Still negative after counting from the end: with three elements -3 is position 0, but -4 is
    // -1 and is refused. Unlike get, set has no default to answer with.
    if (index < 0)
        return TevoCoreError::runtime("Array index is out of range");
    auto position = static_cast<uint64_t>(index);
    // The first test keeps the subtraction from wrapping round. On an empty Array position
    // 16777215 is the last one accepted and 16777216 is refused. A position equal to the length
    // passes as a plain append.
    if (position >= length && position - length >= kMaxArrayGrowth)
        return TevoCoreError::runtime(fmt::format(
            "Array index {} is too far past the end of an Array of {} elements", position, length));
    // The stored form is made before the writer is fetched, so no reference into the buffer is
    // held while the value is converted.
    Value stored = common::stored_arg(call.arguments[1], weak);
    ArrayItems& items = mutable_array_items(call.receiver);
    if (position < length) {
        items[position] = std::move(stored);
    } else {
        // Null up to the index, then the value lands exactly there.
        items.resize(static_cast<size_t>(position));
        // With two elements and position 4, the resize has put Null at 2 and 3, and this lands at
        // 4. With position 2 the resize changes nothing.
        items.push_back(std::move(stored));
    }
    return call.receiver;
}

Result<Value> set(MethodCall& call) {
    return store_at(call, false);
}
Result<Value> set_weak(MethodCall& call) {
    return store_at(call, true);
}

Result<Value> clear(MethodCall& call) {
    TRY(no_arguments(call));
    clear_elements(call.receiver);
    return call.receiver;
}

} // namespace

void push_values(Value& array, std::span<Value> values, bool weak) {
    // The writer is fetched once for the whole batch, so a shared buffer is copied at most once
    // however many values follow.
    ArrayItems& items = mutable_array_items(array);
    for (Value& value : values)
        items.push_back(common::stored_arg(std::move(value), weak));
}

Value pop_value(Value& array) {
    // An empty Array is answered from the read side, before the writer could copy a shared buffer
    // for nothing.
    if (items_of(array).empty())
        return Value();
    ArrayItems& items = mutable_array_items(array);
    // Moved out before pop_back destroys the slot it lay in.
    Value last = std::move(items.back());
    items.pop_back();
    return last;
}

size_t element_count(const Value& elements) {
    return array_items(elements).size();
}

// The new value takes the receiver's own kind, so a Set stays a Set and a Bag stays a Bag. Since
// the receiver may be pointed at another buffer here, references to its old items must not be used
// after the call.
void clear_elements(Value& receiver) {
    // A shared buffer is left to its other holders rather than copied only
    // to be emptied.
    if (receiver.as<ArrayBuffer>()->strong_count() > 1)
        receiver = make_array(receiver.kind(), {});
    else
        mutable_array_items(receiver).clear();
}

const MethodTable& array_methods() {
    // Built on the first call and shared by later ones. Several names may lead to one function, as
    // push, append and add do. is_mutating_collection_method knows the changing methods by name
    // alone, so a new changing entry has to be listed there too.
    static const MethodTable table = {
        {"length", elements::length},
        {"count", elements::length},
        {"is_empty", elements::is_empty},
        {"empty", elements::is_empty},
        {"get", get},
        {"contains", contains},
        {"sum", elements::sum},
        {"product", elements::product},
        {"join", join},
        {"copy", copy},
        {"to_Array", copy},
        {"to_Set", to_set},
        {"to_Bag", to_bag},
        {"to_Iterator", elements::to_iterator},
        {"head", head},
        {"tail", tail},
        {"slice", slice},
        {"reverse", reverse},
        {"sort", sort},
        {"sortstr", sortstr},
        {"sortnum", sortnum},
        {"shuffle", shuffle},
        {"sample", sample},
        {"all", elements::all},
        {"any", elements::any},
        {"first", elements::first},
        {"first_index", first_index},
        {"map", elements::map<common::CollectionTarget::Array>},
        {"grep", elements::grep<common::CollectionTarget::Array>},
        {"reduce", reduce},
        {"reductions", reductions},
        {"for_each_value", for_each},
        {"remove", remove},
        {"push", push},
        {"append", push},
        {"add", push},
        {"push_weak", push_weak},
        {"unshift", unshift},
        {"prepend", unshift},
        {"unshift_weak", unshift_weak},
        {"pop", pop},
        {"shift", shift},
        {"set", set},
        {"set_weak", set_weak},
        {"clear", clear},
    };
    return table;
}

Result<Value> call_array_method(ScriptCalls& runtime, Value& receiver, std::string_view name,
                                std::span<Value> arguments) {
    // The call refers to the caller's receiver, not to a copy, which is how methods such as remove
    // and clear can replace it.
    MethodCall call{runtime, receiver, name, arguments};
    return call_from_table(array_methods(), "Array", call);
}

Result<Value> call_array_method_on(ScriptCalls& runtime, ArrayItems items, std::string_view name,
                                   std::span<Value> arguments) {
    // The receiver is a local Array, so what a changing method does to it is gone when this
    // returns, apart from what the answer carries.
    Value array = array_of(std::move(items));
    return call_array_method(runtime, array, name, arguments);
}

Result<Value> call_from_table(const MethodTable& table, std::string_view kind_word,
                              MethodCall& call) {
    auto found = table.find(call.name);
    // An unknown name is reported through thrown, whereas wrong arguments in the methods above use
    // runtime. kind_word fills the message, as in "unsupported Array method 'foo'", so tables of
    // other kinds can use this lookup too.
    if (found == table.end())
        return TevoCoreError::thrown(
            fmt::format("unsupported {} method '{}'", kind_word, call.name));
    return found->second(call);
}

} // namespace tevo::collection
