#include "runtime/eval/positional_calls.h"

#include "common/stack.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/value/function.h"

#include <iterator>

namespace tevo {

namespace {

// The lowered body that takes `count` positional arguments of the callee
// straight into its slots; null when the callee is called otherwise.
const lowered::LoweredBody* slot_body_of(EvalRuntime& runtime, const Value& callee, size_t count) {
    if (!callee.is(Kind::Function)) [[unlikely]]
        return nullptr;
    const FunctionValue& function = *callee.as<FunctionValue>();
    return lowered::slot_body(runtime, function, function.is_async, count);
}

// The call, into `body` when the callee has one that takes the arguments
// into its slots, else with them as an argument list.
[[gnu::always_inline]] inline Result<Value> call_into_body(EvalRuntime& runtime,
                                                           const Value& callee,
                                                           const lowered::LoweredBody* body,
                                                           std::span<Value> arguments) {
    if (body) [[likely]] {
        if (stack_nearly_exhausted()) [[unlikely]]
            return TevoCoreError::stack_exhausted();
        const FunctionValue& function = *callee.as<FunctionValue>();
        return lowered::call_with_slot_values(runtime, *body, function, function.env,
                                              function.method, arguments.data(), arguments.size(),
                                              true);
    }
    CallArguments list;
    list.positional.assign(std::make_move_iterator(arguments.begin()),
                           std::make_move_iterator(arguments.end()));
    return runtime.call_value(callee, std::move(list));
}

} // namespace

Result<Value> call_positional(EvalRuntime& runtime, const Value& callee,
                              std::span<Value> arguments) {
    return call_into_body(runtime, callee, slot_body_of(runtime, callee, arguments.size()),
                          arguments);
}

Result<Value> call_prepared(EvalRuntime& runtime, collection::PreparedCallee& prepared,
                            std::span<Value> arguments) {
    // Neither the callee nor its body changes between the calls: the body
    // is looked for once, at the first call, where each call would look.
    if (prepared.planned_for != arguments.size()) [[unlikely]] {
        prepared.plan = slot_body_of(runtime, prepared.callee, arguments.size());
        prepared.planned_for = arguments.size();
    }
    return call_into_body(runtime, prepared.callee,
                          static_cast<const lowered::LoweredBody*>(prepared.plan), arguments);
}

} // namespace tevo
