// Scope-exit clean-up: objects that die with a scope get `__demolish__`
// called before the scope's outcome is handed on. A scope that something
// else still reaches (a returned closure, a Ref, a class or task holding
// it) keeps its objects alive: their clean-up waits until the scope is let
// go or found unreachable, and runs at a statement boundary.

#include "runtime/cleanup/cleanup_runtime.h"
#include "runtime/cleanup/cleanup_walk.h"

namespace tevo {

namespace {

Result<void> demolish_all(CleanupHooks& hooks, const std::vector<ObjectValue*>& found) {
    // Handles are taken only now: the counts were compared without them.
    std::vector<Value> candidates;
    candidates.reserve(found.size());
    for (ObjectValue* object : found) {
        object->retain();
        candidates.push_back(Value::adopt(Kind::Object, object));
    }
    for (const Value& candidate : candidates) {
        // Once: a scope left later that still reaches it does not call it
        // again.
        object_model::untrack_object(*candidate.as<ObjectValue>());
        TRY(hooks.demolish(candidate));
    }
    return {};
}

std::vector<ObjectValue*> candidates_of(const Environment& scope,
                                        std::span<const Value> preserved) {
    std::vector<const Value*> values;
    values.reserve(scope.bindings().size());
    for (const Binding& binding : scope.bindings())
        values.push_back(&binding.value);
    return cleanup::demolish_candidates(values, preserved);
}

} // namespace

Result<void> CleanupRuntime::demolish_at_run_end(const EnvRef& scope) {
    if (demolishable_count()->live == 0)
        return {};
    return demolish_all(m_state->cleanup_hooks, candidates_of(*scope, {}));
}

Result<void> CleanupRuntime::cleanup_scope_preserving(const EnvRef& scope,
                                                      std::span<const Value> preserved) {
    if (!object_model::may_demolish(*demolishable_count(),
                                    [&] { return cleanup::binds_collection(*scope); }))
        return {};
    // Most scopes hold no object or collection at all.
    bool may_hold_objects = false;
    for (const Binding& binding : scope->bindings()) {
        Kind kind = binding.value.kind();
        if (kind == Kind::Object || kind == Kind::Cell || is_composite_kind(kind) ||
            kind == Kind::ReadOnlyArray || kind == Kind::ReadOnlyDict) {
            may_hold_objects = true;
            break;
        }
    }
    if (!may_hold_objects)
        return {};
    std::vector<ObjectValue*> found = candidates_of(*scope, preserved);
    if (found.empty())
        return {};
    // The caller holds one handle on the scope; any other holder may keep
    // the scope, and so these objects, reachable after it is left.
    if (scope->strong_count() > 1 && cleanup::reachable_from_outside(*scope, 1)) {
        DeferredCleanup& queue = *deferred_cleanup();
        if (!scope->cleanup_deferred()) {
            scope->defer_cleanup_to(Ref<OrphanSink>(Ref<DeferredCleanup>(deferred_cleanup())));
            queue.add_pending_scope(*scope);
        }
        return {};
    }
    return demolish_all(m_state->cleanup_hooks, found);
}

namespace cleanup {

bool binds_collection(const Environment& scope) {
    for (const Binding& binding : scope.bindings())
        if (object_model::holds_collection(binding.value.kind()))
            return true;
    return false;
}

Result<void> demolish_objects(CleanupState& state, const std::vector<ObjectValue*>& found) {
    return demolish_all(state.cleanup_hooks, found);
}

// The clean-up of values whose scope is gone: the same counting, nothing
// preserved.
Result<void> demolish_orphans(CleanupState& state, std::vector<Value>& orphans) {
    if (state.demolishable_objects->live == 0)
        return {};
    std::vector<const Value*> values;
    values.reserve(orphans.size());
    for (const Value& value : orphans)
        values.push_back(&value);
    std::vector<ObjectValue*> found = cleanup::demolish_candidates(values, {});
    return demolish_all(state.cleanup_hooks, found);
}

} // namespace cleanup

} // namespace tevo
