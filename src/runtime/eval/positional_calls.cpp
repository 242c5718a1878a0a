#include "runtime/eval/positional_calls.h"

#include "common/stack.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/value/function.h"

#include <iterator>

namespace tevo {

namespace {

// The lowered body that takes `count` arguments into its slots, for a
// function call_value would run in place (not forwarded, not a task).
const lowered::LoweredBody* slot_body(EvalRuntime& runtime, const FunctionValue& function,
                                      size_t count) {
    if (function.is_async || function.body->kind == FunctionBody::Kind::Forwarded)
        return nullptr;
    const lowered::LoweredBody* body = lowered::body_for(runtime, function);
    return body && lowered::takes_slots(*body, function, count) ? body : nullptr;
}

} // namespace

Result<Value> call_positional(EvalRuntime& runtime, const Value& callee,
                              std::span<Value> arguments) {
    if (callee.is(Kind::Function)) [[likely]] {
        const FunctionValue& function = *callee.as<FunctionValue>();
        if (const lowered::LoweredBody* body = slot_body(runtime, function, arguments.size())) {
            if (stack_nearly_exhausted()) [[unlikely]]
                return TevoCoreError::stack_exhausted();
            return lowered::call_with_slot_values(runtime, *body, function, function.env,
                                                  function.method, arguments.data(),
                                                  arguments.size(), true);
        }
    }
    CallArguments list;
    list.positional.assign(std::make_move_iterator(arguments.begin()),
                           std::make_move_iterator(arguments.end()));
    return runtime.call_value(callee, std::move(list));
}

} // namespace tevo
