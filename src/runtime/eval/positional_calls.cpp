#include "runtime/eval/positional_calls.h"

#include "common/stack.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/eval/lowered/slot_calls.h"
#include "runtime/value/function.h"

#include <iterator>

namespace tevo {

Result<Value> call_positional(EvalRuntime& runtime, const Value& callee,
                              std::span<Value> arguments) {
    if (callee.is(Kind::Function)) [[likely]] {
        const FunctionValue& function = *callee.as<FunctionValue>();
        if (const lowered::LoweredBody* body =
                lowered::slot_body(runtime, function, function.is_async, arguments.size())) {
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
