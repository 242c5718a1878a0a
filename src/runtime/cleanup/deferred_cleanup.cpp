// The clean-up that waits for scopes still reachable when they were left,
// run at statement boundaries and at the end of a run.

#include "runtime/cleanup/cleanup_runtime.h"
#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/value/weak_holds.h"

namespace tevo {

namespace cleanup {
Result<void> demolish_orphans(CleanupState& state, std::vector<Value>& orphans);
Result<void> demolish_objects(CleanupState& state, const std::vector<ObjectValue*>& found);
} // namespace cleanup

namespace {

// Work done per boundary, so that `__demolish__` methods that keep making
// more to demolish cannot hold a boundary forever.
constexpr int kRoundsPerBoundary = 64;
constexpr int kRoundsAtRunEnd = 4096;
// A cycle root's graph counts this many times over towards the wait for
// the next check: most roots are objects that live on, and their graphs
// may be large, so that they cost at most about one record per boundary.
constexpr size_t kCycleRootWorkWeight = 8;

// Takes the bindings of the pending scopes that nothing outside reaches
// any more (a cycle through their own closures keeps them alive) and hands
// them over as orphans; gives the handles that only a cycle through a
// root's objects keeps, in the order of the roots (none at the end of a
// run, which closes them all).
std::vector<Value> collect_unreachable_scopes(DeferredCleanup& queue, bool everything) {
    size_t work = 0;
    std::vector<Value> handles;
    absl::flat_hash_set<const ObjectValue*> found;
    for (ObjectValue* root : queue.take_cycle_roots()) {
        if (everything || !root->is_alive()) {
            root->release_weak();
            continue;
        }
        size_t traced = 0;
        std::optional<std::vector<ObjectValue*>> unreachable =
            cleanup::handles_in_unreachable_cycle(*root, &traced);
        work += traced * kCycleRootWorkWeight;
        if (!unreachable) {
            queue.keep_cycle_root(root); // its cycle may be let go later
            continue;
        }
        for (ObjectValue* handle : *unreachable) {
            if (!found.insert(handle).second)
                continue; // another root of the same cycle found it first
            handle->retain();
            handles.push_back(Value::adopt(Kind::Object, handle));
        }
        root->release_weak();
    }
    bool released = !handles.empty();
    for (DeferredCleanup::PendingScope pending : queue.take_pending_scopes()) {
        if (!everything && !queue.walk_due(pending)) {
            queue.keep_pending_scope(pending);
            continue;
        }
        Environment* scope = pending.scope;
        size_t traced = 0;
        bool reachable = !everything && cleanup::reachable_from_outside(*scope, 0, &traced);
        work += traced;
        if (!reachable) {
            scope->set_watched(false);
            queue.adopt_orphans(scope->take_binding_values());
            scope->release_weak();
            released = true;
        } else {
            queue.keep_pending_scope({scope, queue.walk_due_after(traced)});
        }
    }
    queue.schedule_next_check(released, work);
    return handles;
}

} // namespace

void DeferredCleanup::add_pending_scope(Environment& scope) {
    if (m_closed || scope.watched())
        return;
    scope.set_watched(true);
    scope.retain_weak();
    m_scopes.push_back({&scope});
    m_idle = false;
    m_next_check = m_ticks + 1;
    m_backoff = 1;
}

std::vector<DeferredCleanup::PendingScope> DeferredCleanup::take_pending_scopes() {
    std::vector<PendingScope> alive;
    for (PendingScope pending : std::exchange(m_scopes, {})) {
        if (pending.scope->is_alive())
            alive.push_back(pending);
        else
            pending.scope->release_weak();
    }
    return alive;
}

void DeferredCleanup::add_cycle_root(ObjectValue& object) {
    if (m_closed || !m_noted_roots.insert(&object).second)
        return;
    object.retain_weak();
    m_cycle_roots.push_back(&object);
    m_idle = false;
}

std::vector<ObjectValue*> DeferredCleanup::take_cycle_roots() {
    m_noted_roots.clear();
    return std::exchange(m_cycle_roots, {});
}

void DeferredCleanup::keep_cycle_root(ObjectValue* object) {
    m_noted_roots.insert(object);
    m_cycle_roots.push_back(object);
    m_idle = false;
}

void DeferredCleanup::keep_pending_scope(PendingScope pending) {
    m_scopes.push_back(pending);
    m_idle = false;
}

void DeferredCleanup::schedule_next_check(bool anything_released, size_t work) {
    m_backoff = anything_released ? 1 : std::min<size_t>(m_backoff * 2, kMaxBackoff);
    size_t interval =
        std::max(m_backoff * std::max<size_t>(1, m_scopes.size()), work / kTracedPerBoundary);
    m_next_check = m_ticks + interval;
}

void DeferredCleanup::note_held_after_exit(Environment& scope) {
    if (m_closed)
        return;
    for (Environment* outer = scope.parent(); outer; outer = outer->parent())
        if (!outer->watched() && m_held_after_exit.contains(outer))
            add_pending_scope(*outer);
    if (!m_held_after_exit.insert(&scope).second)
        return;
    scope.retain_weak();
    if (m_held_after_exit.size() >= m_held_limit)
        forget_dead_held_scopes();
}

void DeferredCleanup::forget_dead_held_scopes() {
    forget_dead_records(m_held_after_exit);
    m_held_limit = std::max<size_t>(64, m_held_after_exit.size() * 2);
}

void DeferredCleanup::run_release_work(Runtime& runtime) {
    while (!m_release_work.empty())
        for (ReleaseWork& work : std::exchange(m_release_work, {}))
            work(runtime);
}

uint64_t DeferredCleanup::hold_release_work(ReleaseWork work) {
    if (m_closed)
        return 0;
    uint64_t key = m_next_held_key++;
    m_held_work.emplace(key, std::move(work));
    return key;
}

void DeferredCleanup::release_held_work(uint64_t key) {
    auto held = m_held_work.find(key);
    if (held == m_held_work.end())
        return;
    ReleaseWork work = std::move(held->second);
    m_held_work.erase(held);
    defer_release_work(std::move(work));
}

void DeferredCleanup::forget_held_work(uint64_t key) {
    m_held_work.erase(key);
}

void DeferredCleanup::run_all_release_work(Runtime& runtime) {
    for (auto& [key, work] : std::exchange(m_held_work, {}))
        defer_release_work(std::move(work));
    run_release_work(runtime);
}

void DeferredCleanup::close() {
    m_closed = true;
    m_release_work.clear();
    m_held_work.clear();
    for (Environment* scope : std::exchange(m_held_after_exit, {}))
        scope->release_weak();
    std::vector<Value> orphans = std::exchange(m_orphans, {});
    orphans.clear();
    for (PendingScope pending : std::exchange(m_scopes, {})) {
        pending.scope->set_watched(false);
        pending.scope->release_weak();
    }
    for (ObjectValue* root : take_cycle_roots())
        root->release_weak();
}

DeferredCleanup::~DeferredCleanup() {
    for (PendingScope pending : m_scopes)
        pending.scope->release_weak();
    for (Environment* scope : m_held_after_exit)
        scope->release_weak();
    for (ObjectValue* root : m_cycle_roots)
        root->release_weak();
}

void CleanupRuntime::release_left_scope(const EnvRef& scope) {
    scope->release_if_only_self_held();
    // A closure, class or trait that captured the scope (or a scope below
    // it), bound in it directly or inside a collection or object it binds,
    // holds the scope, and the scope holds it: when nothing else reaches
    // them they are let go now, else watched until nothing does. The tests
    // go from cheapest to dearest; most scopes leave at the first.
    if (scope->strong_count() <= 1)
        return;
    DeferredCleanup& queue = *deferred_cleanup();
    if (!scope->watched() && cleanup::may_lead_back(*scope)) {
        bool leads_back = false;
        if (!cleanup::reachable_from_outside(*scope, 1, nullptr, &leads_back)) {
            queue.adopt_orphans(scope->take_binding_values());
            return;
        }
        if (leads_back)
            queue.add_pending_scope(*scope); // else only outside holders keep it
    }
    queue.note_held_after_exit(*scope);
}

bool CleanupRuntime::deferred_cleanup_due() {
    return deferred_cleanup()->has_work();
}

Result<void> CleanupRuntime::run_deferred_cleanup() {
    Ref<DeferredCleanup> queue = deferred_cleanup();
    if (queue->has_orphans() || queue->scope_check_due()) {
        if (!queue->has_orphans()) {
            std::vector<Value> handles = collect_unreachable_scopes(*queue, false);
            std::vector<ObjectValue*> found;
            for (const Value& handle : handles)
                found.push_back(handle.as<ObjectValue>());
            TRY(cleanup::demolish_objects(*m_state, found));
        }
        for (int round = 0; round < kRoundsPerBoundary && queue->has_orphans(); ++round) {
            std::vector<Value> orphans = queue->take_orphans();
            TRY(cleanup::demolish_orphans(*m_state, orphans));
        }
    }
    m_state->cleanup_hooks.run_release_work(*queue);
    return {};
}

Result<void> CleanupRuntime::finish_deferred_cleanup() {
    Ref<DeferredCleanup> queue = deferred_cleanup();
    Result<void> first_error;
    for (int round = 0; round < kRoundsAtRunEnd; ++round) {
        if (!queue->has_orphans())
            (void)collect_unreachable_scopes(*queue, true);
        if (!queue->has_orphans())
            break;
        std::vector<Value> orphans = queue->take_orphans();
        Result<void> done = cleanup::demolish_orphans(*m_state, orphans);
        if (done.is_error() && !first_error.is_error())
            first_error = std::move(done);
    }
    m_state->cleanup_hooks.run_release_work(*queue);
    return first_error;
}

} // namespace tevo
