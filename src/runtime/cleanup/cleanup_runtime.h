#pragma once

// Scope-exit clean-up as a layer of its own, below the object model and
// the evaluator. `CleanupRuntime` is the part of a `Runtime` handle that
// leaves scopes and runs the clean-up that waited; `CleanupState` is the
// part of the interpreter's state that it owns. The one thing clean-up asks
// of the layers above is running script code (an object's `__demolish__`)
// and the work released native resources leave behind: it asks through
// `CleanupHooks`, an interface it owns and the core implements, one virtual
// call per call of script code.

#include "common/result.h"
#include "runtime/cleanup/deferred_cleanup.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/object_records.h"

#include <memory>
#include <span>

namespace tevo {

class CleanupHooks {
public:
    // Calls the object's `__demolish__`.
    virtual Result<void> demolish(const Value& object) = 0;
    // Runs what released native resources left to do (see DeferredCleanup).
    virtual void run_release_work(DeferredCleanup& queue) = 0;

protected:
    ~CleanupHooks() = default;
};

struct CleanupState {
    explicit CleanupState(CleanupHooks& hooks) : cleanup_hooks(hooks) {}

    CleanupHooks& cleanup_hooks;
    Ref<DemolishableCount> demolishable_objects = Ref<DemolishableCount>::make();

    // Scopes whose clean-up waits until nothing reaches them.
    struct CleanupOwner {
        Ref<DeferredCleanup> queue = Ref<DeferredCleanup>::make();
        CleanupOwner() = default;
        CleanupOwner(const CleanupOwner&) = delete;
        CleanupOwner& operator=(const CleanupOwner&) = delete;
        ~CleanupOwner() { queue->close(); }
    } deferred_cleanup;
};

class CleanupRuntime {
public:
    // Scopes whose clean-up waits until nothing reaches them.
    const Ref<DeferredCleanup>& deferred_cleanup() const { return m_state->deferred_cleanup.queue; }
    const Ref<DemolishableCount>& demolishable_count() const {
        return m_state->demolishable_objects;
    }

    // Leaving a scope, the one way: objects that die with it are
    // demolished (a returned, produced or thrown value is kept), then the
    // scope is let go. A failing `__demolish__` becomes the outcome unless
    // an error left the scope first.
    Result<ControlFlow> leave_scope(const EnvRef& scope, Result<ControlFlow> outcome);
    Result<Value> leave_scope(const EnvRef& scope, Result<Value> outcome);
    // The slow half, for a leaver that has already found that the scope
    // does not leave plainly (cleanup::leaves_plainly).
    Result<ControlFlow> leave_scope_with_cleanup(const EnvRef& scope, Result<ControlFlow> outcome);
    Result<void> cleanup_scope_preserving(const EnvRef& scope, std::span<const Value> preserved);
    // What a scope that is being left lets go (see deferred_cleanup).
    void release_left_scope(const EnvRef& scope);
    // Clean-up of scopes that were still reachable when they were left,
    // run at statement boundaries once they are let go.
    bool deferred_cleanup_due();
    Result<void> run_deferred_cleanup();
    // The end of a run: whatever clean-up is still pending runs now.
    Result<void> finish_deferred_cleanup();
    // The end of a run: the objects that only the global scope holds are
    // demolished, however much else (its own functions) reaches the scope.
    Result<void> demolish_at_run_end(const EnvRef& scope);

protected:
    explicit CleanupRuntime(std::shared_ptr<CleanupState> state) : m_state(std::move(state)) {}

    // The interpreter's whole state is a CleanupState at bottom: each layer
    // above widens it (RuntimeInner).
    std::shared_ptr<CleanupState> m_state;
};

} // namespace tevo
