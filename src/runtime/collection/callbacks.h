#pragma once

// Calling a script callback from a collection method, and the list
// operations built on it: all, any, first, map, grep, reduce and
// reductions, the callback-driven sort, removal by predicate and calling
// a callback for each element. Every value handed to a callback is a copy
// (plain collections copied, shared cells shared).
//
// Callers pass an element list that they hold through their own copy of
// the collection value, never a reference into a receiver a callback
// could change.

#include "runtime/collection/common.h"
#include "runtime/value/function.h"

#include <span>
#include <string_view>
#include <vector>

namespace tevo::collection {

using FunctionRef = Ref<FunctionValue>;

// A callback as a loop calls it, once per element: readied once for all
// its calls. A call moves from the arguments it is given; one given a
// value it may not move from hands the callback a copy.
class Callback {
public:
    Callback(ScriptCalls& runtime, const FunctionRef& function)
        : m_runtime(runtime), m_callee(Value::from(Kind::Function, FunctionRef(function))) {}

    // The callback's answer, a Task answer settled...
    Result<Value> call(std::span<Value> arguments) {
        Value answer = TRY(m_runtime.call_prepared(m_callee, arguments));
        if (answer.is(Kind::Task)) [[unlikely]]
            return settled(std::move(answer));
        return answer;
    }
    Result<Value> call(Value argument) { return call(std::span<Value>(&argument, 1)); }
    // ...and unsettled: what the for-each walks do.
    Result<Value> call_unsettled(Value argument) {
        return m_runtime.call_prepared(m_callee, std::span<Value>(&argument, 1));
    }
    // The truth of its answer for one value.
    Result<bool> holds(Value value);
    // -1, 0 or 1 by the sign of its answer as a number (NaN: 0).
    Result<int> order(const Value& left, const Value& right) {
        Value arguments[] = {left, right};
        Value answer = TRY(call(arguments));
        double number = answer.is_number() ? answer.as_number() : TRY(answer.to_number());
        return number < 0 ? -1 : number > 0 ? 1 : 0;
    }

private:
    // The one place where a callback's Task answer is awaited.
    Result<Value> settled(Value task);

    ScriptCalls& m_runtime;
    PreparedCallee m_callee;
};

// Exactly one argument (else the arity error under `name`), which must be
// a user function (else "Collection method expects a function callback").
Result<FunctionRef> callback_argument(std::string_view name, std::span<const Value> arguments);

Result<Value> all_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments);
Result<Value> any_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments);
Result<Value> first_value(ScriptCalls& runtime, std::span<const Value> items,
                          std::span<const Value> arguments);
Result<Value> map_values(ScriptCalls& runtime, std::span<const Value> items,
                         std::span<const Value> arguments, common::CollectionTarget target);
Result<Value> filter_values(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments, common::CollectionTarget target);
Result<Value> reduce_values(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments, bool reductions);

// The elements sorted stably by the callback; a failed comparison counts
// as "equal", except stack exhaustion and cancellation, which end the sort.
Result<std::vector<Value>> sorted_by_callback(ScriptCalls& runtime, const FunctionRef& callback,
                                              std::vector<Value> items);
// The elements the predicate does not answer true for, in order; an
// element whose callback fails stays, except on stack exhaustion and
// cancellation, which are the method's error.
Result<std::vector<Value>> kept_by_predicate(ScriptCalls& runtime, const FunctionRef& callback,
                                             std::span<const Value> items);
// `for_each_value`: calls the callback with each element without settling
// its result; the first error ends the walk.
Result<void> for_each_value(ScriptCalls& runtime, std::span<const Value> items,
                            std::span<const Value> arguments);

} // namespace tevo::collection
