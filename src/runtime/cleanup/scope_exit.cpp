// Leaving a scope, the one way every block, loop iteration, do-expression,
// switch case and call does it: what dies with the scope is demolished,
// keeping what the scope hands on, then the scope is let go.

#include "runtime/cleanup/cleanup_runtime.h"
#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/thrown_value.h"

namespace tevo {

namespace {

template <typename T>
Result<T> leave_with_cleanup(CleanupRuntime& runtime, const EnvRef& scope, Result<T> outcome,
                             const Value* handed_on) {
    std::optional<Value> thrown;
    if (outcome.is_error() && (thrown = thrown_value_of(outcome.error())))
        handed_on = &*thrown;
    std::span<const Value> kept;
    if (handed_on)
        kept = std::span<const Value>(handed_on, 1);
    Result<void> cleanup = runtime.cleanup_scope_preserving(scope, kept);
    thrown.reset();
    runtime.release_left_scope(scope);
    // A failing `__demolish__` is the outcome, unless the scope was left
    // by an error already: that error goes on.
    if (cleanup.is_error() && !outcome.is_error())
        return cleanup.release_error();
    return outcome;
}

bool leaves_plainly(CleanupRuntime& runtime, const EnvRef& scope) {
    return cleanup::leaves_plainly(*runtime.deferred_cleanup(), *runtime.demolishable_count(),
                                   *scope);
}

} // namespace

Result<ControlFlow> CleanupRuntime::leave_scope(const EnvRef& scope, Result<ControlFlow> outcome) {
    if (leaves_plainly(*this, scope))
        return outcome;
    return leave_scope_with_cleanup(scope, std::move(outcome));
}

Result<ControlFlow> CleanupRuntime::leave_scope_with_cleanup(const EnvRef& scope,
                                                             Result<ControlFlow> outcome) {
    const Value* handed_on = nullptr;
    if (!outcome.is_error() && outcome.value().kind == ControlFlow::Kind::Return)
        handed_on = &outcome.value().value;
    return leave_with_cleanup(*this, scope, std::move(outcome), handed_on);
}

Result<Value> CleanupRuntime::leave_scope(const EnvRef& scope, Result<Value> outcome) {
    if (leaves_plainly(*this, scope))
        return outcome;
    const Value* handed_on = outcome.is_error() ? nullptr : &outcome.value();
    return leave_with_cleanup(*this, scope, std::move(outcome), handed_on);
}

} // namespace tevo
