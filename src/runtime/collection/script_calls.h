#pragma once

// What the collection methods ask of the runtime that runs them: calling a
// callback (and settling its Task), the text form of a value (which may run
// an object's own conversion) and the runtime's limits. The collections sit
// below the evaluator, so they reach it only through this interface, which
// the core implements: one virtual call per call of script code.

#include "common/result.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tevo::collection {

// A callee called many times over with the same number of positional
// arguments (a callback called once per element): what the runtime finds
// out about it at the first call is kept here for the next ones.
struct PreparedCallee {
    explicit PreparedCallee(Value callee) : callee(std::move(callee)) {}

    Value callee;
    // The runtime's own plan for calls with `planned_for` arguments, if it
    // made one; opaque here.
    const void* plan = nullptr;
    size_t planned_for = SIZE_MAX;
};

class ScriptCalls {
public:
    virtual Result<Value> call_value(Value callee, CallArguments arguments) = 0;
    // The same with positional arguments only, moved from: a callback
    // called once per element builds no argument list.
    virtual Result<Value> call_positional(const Value& callee, std::span<Value> arguments) = 0;
    // ...and of a callee prepared for many such calls.
    virtual Result<Value> call_prepared(PreparedCallee& callee, std::span<Value> arguments) = 0;
    // The settled value of a Task a callback gave.
    virtual Result<Value> await_value(Value value) = 0;
    virtual Result<std::string> value_to_operator_string(const Value& value) = 0;
    // The largest text one operation builds.
    virtual size_t largest_text() const = 0;

protected:
    ~ScriptCalls() = default;
};

} // namespace tevo::collection
