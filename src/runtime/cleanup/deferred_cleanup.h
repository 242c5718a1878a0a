#pragma once

// The clean-up of scopes that were still reachable when they were left (a
// returned closure, a Ref or a task held them): their objects are
// demolished once nothing can reach them any more. A pending scope that is
// let go hands its binding values here (never running script code inside
// a release); a scope kept alive only by a cycle through its own bindings
// is found by a periodic reachability check, and so are handles that only
// a cycle of objects keeps; the end of a run takes the rest. The runtime
// runs the work at statement boundaries, with what released native
// resources leave to do.

#include "runtime/value/environment.h"
#include "runtime/value/object_records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <functional>
#include <vector>

namespace tevo {

class Runtime;

class DeferredCleanup final : public OrphanSink {
public:
    void adopt_orphans(std::vector<Value>&& values) override {
        if (m_closed)
            return; // the runtime is gone: the values are simply released
        for (Value& value : values)
            m_orphans.push_back(std::move(value));
        m_idle = false;
    }

    // Registers a scope whose clean-up waits, or that may be kept alive by
    // a cycle through its own bindings; the scope is held weakly.
    void add_pending_scope(Environment& scope);

    // Cheap enough for every statement boundary.
    bool has_work() {
        if (m_idle) [[likely]]
            return false;
        if (!m_orphans.empty() || !m_release_work.empty())
            return true;
        if (m_scopes.empty() && m_cycle_roots.empty()) {
            m_idle = true;
            return false;
        }
        return ++m_ticks >= m_next_check;
    }
    // Whether the boundary that has_work counted is due a look at the
    // pending scopes and cycle roots.
    bool scope_check_due() const {
        return (!m_scopes.empty() || !m_cycle_roots.empty()) && m_ticks >= m_next_check;
    }
    bool has_orphans() const { return !m_orphans.empty(); }
    std::vector<Value> take_orphans() { return std::exchange(m_orphans, {}); }

    // A registered scope, and the boundary before which it is not walked
    // again: the walk of a large graph waits as many boundaries as its
    // size asks, however often new scopes call for a look at the others.
    struct PendingScope {
        Environment* scope; // with a weak hold
        size_t due = 0;
    };
    // The registered scopes that are still alive and still pending; the
    // others are forgotten. The caller gets one weak hold on each.
    std::vector<PendingScope> take_pending_scopes();
    void keep_pending_scope(PendingScope pending); // gives a weak hold back
    bool walk_due(const PendingScope& pending) const { return m_ticks >= pending.due; }
    // The boundary from which a scope whose walk traced `traced` records
    // is walked again.
    size_t walk_due_after(size_t traced) const { return m_ticks + traced / kTracedPerBoundary; }

    // An object that a left scope bound while something else held it too,
    // and while handles (sockets) were open: it may lie in a cycle that
    // nothing else reaches, holding a handle, now or once its other
    // holders let go. Held weakly, and looked at on the schedule of the
    // pending scopes' checks until it dies or is found unreachable. Roots
    // are looked at in the order they were first noted, so that handles
    // are demolished in the same order on every run.
    void add_cycle_root(ObjectValue& object);
    // The roots in the order noted; the caller gets one weak hold on each
    // and gives back those still to look at.
    std::vector<ObjectValue*> take_cycle_roots();
    void keep_cycle_root(ObjectValue* object); // gives a weak hold back
    // After a reachability check: check again only after as many
    // boundaries as there are scopes (times a factor that doubles, up to a
    // bound, each time nothing was let go) and no sooner than the size of
    // the graphs looked at allows, so that checks cost little per
    // statement while a scope kept only by a cycle still goes soon.
    void schedule_next_check(bool anything_released, size_t work);

    // A scope still held when it is left (by a closure, Ref or task made
    // in it) may be held so from a scope it lies under that was left
    // before and is still held in turn (a closure's maker, which the
    // closure's calls write to): a cycle through that scope forms after
    // its own exit looked. Such outer scopes are watched from then on;
    // the scope is noted as one for the scopes that will lie under it.
    void note_held_after_exit(Environment& scope);

    // What a native resource leaves to do once its last holder is gone
    // and the runtime can look at its policy again (a temporary file to
    // remove unless files are denied then). It runs no script code; it is
    // dropped once the runtime is gone.
    using ReleaseWork = std::function<void(Runtime&)>;
    void defer_release_work(ReleaseWork work) {
        if (!m_closed) {
            m_release_work.push_back(std::move(work));
            m_idle = false;
        }
    }
    void run_release_work(Runtime& runtime);

    // The same work kept from the moment the resource is made, for a
    // process that ends at once, without the end of its run (Proc.exit):
    // the resource's release makes it due; a resource that did the work
    // itself forgets it. Each gives the key the other two take.
    uint64_t hold_release_work(ReleaseWork work);
    void release_held_work(uint64_t key);
    void forget_held_work(uint64_t key);
    // The process ends now: the work of every resource still held is due
    // too, and all that is due runs, as at the end of a run.
    void run_all_release_work(Runtime& runtime);

    void close();
    ~DeferredCleanup() override;

private:
    static constexpr size_t kMaxBackoff = 64;
    // Records traced per boundary between walks, at most.
    static constexpr size_t kTracedPerBoundary = 8;
    void forget_dead_held_scopes();

    std::vector<Value> m_orphans;
    std::vector<ReleaseWork> m_release_work;
    absl::flat_hash_map<uint64_t, ReleaseWork> m_held_work;
    uint64_t m_next_held_key = 1;
    std::vector<PendingScope> m_scopes;
    std::vector<ObjectValue*> m_cycle_roots;         // each with a weak hold
    absl::flat_hash_set<ObjectValue*> m_noted_roots; // those of m_cycle_roots
    // Whether all three are empty, as has_work last saw them: whatever
    // adds to one of them clears it, so that an idle boundary reads one
    // flag.
    bool m_idle = true;
    size_t m_ticks = 0;
    size_t m_next_check = 1;
    size_t m_backoff = 1;
    // The scopes left while still held, each with a weak hold; the dead
    // ones are dropped whenever the set has doubled.
    absl::flat_hash_set<Environment*> m_held_after_exit;
    size_t m_held_limit = 64;
    bool m_closed = false;
};

} // namespace tevo
