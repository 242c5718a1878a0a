/*
 * Runs list operations that pass elements to a script function and act on its answers. The
 * operations that receive raw method arguments validate them first, even for an empty list, then
 * ready one Callback and walk the elements in order, leaving through TRY at the first error.
 * Sorting and removal by predicate receive the function already checked and let ordinary callback
 * errors pass, stopping only for those that must propagate. Yes-or-no answers go through holds,
 * which settles a Task before its truth is read; for_each_value is the one walk that leaves
 * answers unsettled.
 */
#include "runtime/collection/callbacks.h"

#include "runtime/collection/sort.h"
#include "runtime/value/records.h"

namespace tevo::collection {

namespace {

constexpr std::string_view kMethodCallback = "Collection method expects a function callback";

Result<FunctionRef> callback_argument(std::string_view name, std::span<const Value> arguments,
                                      std::string_view error_text) {
    // The arity check has to come first, because the next line reads arguments[0] without looking
    // at the size.
    TRY(common::require_arity(name, arguments, 1));
    return common::expect_function(arguments[0], error_text);
}

} // namespace

Result<Value> Callback::settled(Value task) {
    return m_runtime.await_value(std::move(task));
}

// The parameter is this call's own copy, so the callback may move from it without touching the
// caller's element.
Result<bool> Callback::holds(Value value) {
    Value answer = TRY(call(std::span<Value>(&value, 1)));
    return answer.is_truthy();
}

Result<FunctionRef> callback_argument(std::string_view name, std::span<const Value> arguments) {
    return callback_argument(name, arguments, kMethodCallback);
}

// Stops at the first falsy answer, so later elements never reach the callback. An empty list gives
// true.
Result<Value> all_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments) {
    Callback callback(runtime, TRY(callback_argument("all", arguments)));
    for (const Value& item : items)
        if (!TRY(callback.holds(item)))
            return Value::boolean(false);
    return Value::boolean(true);
}

Result<Value> any_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments) {
    Callback callback(runtime, TRY(callback_argument("any", arguments)));
    for (const Value& item : items)
        if (TRY(callback.holds(item)))
            return Value::boolean(true);
    return Value::boolean(false);
}

// Returns the element itself, not the callback's answer. Null means that nothing matched, but a
// matching element that is Null gives the same result.
Result<Value> first_value(ScriptCalls& runtime, std::span<const Value> items,
                          std::span<const Value> arguments) {
    Callback callback(runtime, TRY(callback_argument("first", arguments)));
    for (const Value& item : items)
        if (TRY(callback.holds(item)))
            return item;
    return Value();
}

Result<Value> map_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments, common::CollectionTarget target) {
    Callback callback(runtime, TRY(callback_argument("map", arguments)));
    std::vector<Value> results;
    results.reserve(items.size());
    for (const Value& item : items)
        results.push_back(TRY(callback.call(item)));
    // One answer per element goes in, but a Set target keeps only the unique ones, so the result
    // may be shorter than the input.
    return target.wrap(std::move(results));
}

Result<Value> filter_values(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments, common::CollectionTarget target) {
    Callback callback(runtime, TRY(callback_argument("grep", arguments)));
    std::vector<Value> kept;
    for (const Value& item : items)
        if (TRY(callback.holds(item)))
            kept.push_back(item);
    return target.wrap(std::move(kept));
}

// Folds from the left with the first element as the start. With an adding callback, [1, 2, 3] goes
// 1, 3, 6: reduce returns 6 and reductions returns [1, 3, 6]. A single element is returned, or
// listed, without any call.
Result<Value> reduce_values(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments, bool reductions) {
    std::string_view name = reductions ? "reductions" : "reduce";
    Callback callback(
        runtime,
        TRY(callback_argument(name, arguments, "Collection reduce expects a function callback")));
    if (items.empty())
        return reductions ? make_array(Kind::Array, {}) : Value();
    Value accumulator = items[0];
    std::vector<Value> steps;
    if (reductions) {
        steps.reserve(items.size());
        steps.push_back(accumulator);
    }
    for (size_t i = 1; i < items.size(); ++i) {
        // Fresh copies for each step, since a call moves from its arguments and items must stay
        // intact.
        Value arguments[] = {accumulator, items[i]};
        accumulator = TRY(callback.call(arguments));
        if (reductions)
            steps.push_back(accumulator);
    }
    return reductions ? make_array(Kind::Array, std::move(steps)) : accumulator;
}

Result<std::vector<Value>> sorted_by_callback(ScriptCalls& runtime, const FunctionRef& callback,
                                              std::vector<Value> items) {
    Result<void> fatal;
    Callback comparator(runtime, callback);
    // Answers whether a sorts before b. For a callback returning a - b, the pair (1, 3) gives -2,
    // order makes it -1, and the result is true; (3, 1) gives false.
    merge_sort(items, [&](const Value& a, const Value& b) {
        if (fatal.is_error())
            return false; // the sort is over: finish without calling back
        Result<int> order = comparator.order(a, b);
        if (order.is_error()) {
            // The comparator can only return a bool, so an error that must end the sort is parked
            // in fatal and raised once merge_sort has returned. Other errors are dropped here.
            if (order.error().must_propagate())
                fatal = order.release_error();
            return false;
        }
        return order.value() < 0;
    });
    TRY(std::move(fatal));
    return items;
}

Result<std::vector<Value>> kept_by_predicate(ScriptCalls& runtime, const FunctionRef& callback,
                                             std::span<const Value> items) {
    Callback predicate(runtime, callback);
    std::vector<Value> kept;
    kept.reserve(items.size());
    for (const Value& item : items) {
        Result<bool> answer = predicate.holds(item);
        if (answer.is_error() && answer.error().must_propagate())
            return answer.release_error();
        // The error test must stay on the left: answer.value() may be read only when there is an
        // answer.
        if (answer.is_error() || !answer.value())
            kept.push_back(item);
    }
    return kept;
}

Result<void> for_each_value(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments) {
    Callback callback(runtime, TRY(callback_argument("for_each_value", arguments)));
    // A Task answer is dropped without being awaited, so only an error reported by the call itself
    // ends the walk.
    for (const Value& item : items)
        TRY(callback.call_unsettled(item));
    return {};
}

} // namespace tevo::collection
