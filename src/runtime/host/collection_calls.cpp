/*
 * Carries the callbacks of collection methods over to the runtime. Most calls make a short-lived
 * handle from the stored inner state and pass the result or error back unchanged.
 */
#include "runtime/host/collection_calls.h"

#include "runtime/eval/positional_calls.h"
#include "runtime/runtime_inner.h"

namespace tevo {

Result<Value> RuntimeCollectionCalls::call_value(Value callee, CallArguments arguments) {
    return Runtime::unowned(m_inner).call_value(std::move(callee), std::move(arguments));
}

Result<Value> RuntimeCollectionCalls::call_positional(const Value& callee,
                                                      std::span<Value> arguments) {
    Runtime runtime = Runtime::unowned(m_inner);
    // The `tevo::` is needed: inside this member the bare name would find the member itself and
    // hide the free function.
    return tevo::call_positional(runtime, callee, arguments);
}

Result<Value> RuntimeCollectionCalls::call_prepared(collection::PreparedCallee& callee,
                                                    std::span<Value> arguments) {
    // Uses the handle kept in the inner state, so no new one is made for each call.
    return tevo::call_prepared(m_inner.whole_runtime_handle, callee, arguments);
}

Result<Value> RuntimeCollectionCalls::await_value(Value value) {
    return Runtime::unowned(m_inner).await_value(std::move(value));
}

Result<std::string> RuntimeCollectionCalls::value_to_operator_string(const Value& value) {
    return Runtime::unowned(m_inner).value_to_operator_string(value);
}

size_t RuntimeCollectionCalls::largest_text() const {
    // Read from the policy at each call, so no copy here can go stale.
    return m_inner.policy.largest_text;
}

} // namespace tevo
