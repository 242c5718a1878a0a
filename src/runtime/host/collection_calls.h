/*
 * Lets collection code call back into scripts, await values and render text through an abstract
 * interface, without depending on the runtime's own type. The object holds nothing but a reference
 * to the inner state.
 */
#pragma once

// The runtime as the collection methods see it (collection/script_calls.h).

#include "runtime/collection/script_calls.h"

namespace tevo {

struct RuntimeInner;

class RuntimeCollectionCalls final : public collection::ScriptCalls {
public:
    explicit RuntimeCollectionCalls(RuntimeInner& inner) : m_inner(inner) {}
    Result<Value> call_value(Value callee, CallArguments arguments) override;
    // The span points into the caller's storage, which must stay alive until the call returns.
    Result<Value> call_positional(const Value& callee, std::span<Value> arguments) override;
    Result<Value> call_prepared(collection::PreparedCallee& callee,
                                std::span<Value> arguments) override;
    Result<Value> await_value(Value value) override;
    Result<std::string> value_to_operator_string(const Value& value) override;
    size_t largest_text() const override;

private:
    // Not owned: the inner state must outlive this object.
    RuntimeInner& m_inner;
};

} // namespace tevo
