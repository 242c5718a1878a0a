#pragma once

// Calling a value with positional arguments only, from code that holds
// them already (callbacks of collection methods and line walks): a plain
// lowered function takes them straight into its slots, as a lowered call
// site's direct call does; any other callee gets them as an argument list,
// as call_value does.

#include "common/result.h"
#include "runtime/collection/script_calls.h"
#include "runtime/value/value.h"

#include <span>

namespace tevo {

class EvalRuntime;

// The arguments are moved from.
Result<Value> call_positional(EvalRuntime& runtime, const Value& callee,
                              std::span<Value> arguments);

inline Result<Value> call_positional(EvalRuntime& runtime, const Value& callee, Value argument) {
    return call_positional(runtime, callee, std::span<Value>(&argument, 1));
}

// The same for a callee prepared for many calls with as many arguments.
Result<Value> call_prepared(EvalRuntime& runtime, collection::PreparedCallee& prepared,
                            std::span<Value> arguments);

} // namespace tevo
