#pragma once

// The walks behind scope-exit clean-up.

#include "runtime/cleanup/deferred_cleanup.h"
#include "runtime/value/environment.h"
#include "runtime/value/object_records.h"

#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <vector>

namespace tevo::cleanup {

// Objects that answer `__demolish__` and whose every strong reference lies
// among `values` (directly, or inside shared cells and collection buffers
// that only those values hold), and that `preserved` does not reach
// through collections, cells and object fields. In the order the values
// reach them.
std::vector<ObjectValue*> demolish_candidates(const std::vector<const Value*>& values,
                                              std::span<const Value> preserved);

// Whether a binding of `scope` is a collection or shared cell.
bool binds_collection(const Environment& scope);

// Whether leaving `scope` has more to do than let it go. Most scopes end
// held by their leaver alone while no object anywhere answers
// `__demolish__` (or only handles, and the scope binds no collection):
// nothing can need clean-up, nor a cycle through the scope a release.
inline bool left_scope_needs_cleanup(const Environment& scope, const DemolishableCount& count) {
    return scope.strong_count() != 1 ||
           object_model::may_demolish(count, [&] { return binds_collection(scope); });
}

// Whether a binding of `scope` may hold the scope in a cycle: a closure,
// class or trait that captured it, a scope below it or a call's scope that
// it alone holds, or a value that can hold one (a collection, object, cell,
// Ref, bound method or iterator).
bool may_lead_back(const Environment& scope);

// Whether anything that `scope`'s own bindings do not account for can
// still reach the scope: a closure, Ref, class or task held elsewhere, or
// held by something that is itself reachable from elsewhere. `caller_holds`
// is how many handles the caller holds on the scope itself. Gives true
// when the graph is too large to look at.
// `work`, when given, receives the number of records looked at;
// `leads_back` whether the scope's bindings lead back to the scope (only
// then can it be kept by a cycle; true when the graph was too large).
bool reachable_from_outside(Environment& scope, uint32_t caller_holds, size_t* work = nullptr,
                            bool* leads_back = nullptr);

// When nothing outside the graph behind `object` reaches it (only a cycle
// keeps it): the handles (objects whose resource goes back with their last
// object) in that graph that nothing outside reaches either, in the order
// the graph met them; nothing when it is reachable. `work`, when given,
// receives the number of records looked at.
std::optional<std::vector<ObjectValue*>> handles_in_unreachable_cycle(ObjectValue& object,
                                                                      size_t* work);

// Leaving a scope while handles are open: each object among the scope's
// values that something else holds too may be the way into a cycle that
// nothing reaches once the scope is gone, or once those others let go,
// and that holds a handle. Deferred clean-up looks at it on its schedule.
// The one way every kind of scope notes its roots: `values` are its
// bindings (with `project` = &Binding::value) or its slots.
template <std::ranges::input_range Values, typename Projection = std::identity>
void note_cycle_roots(DeferredCleanup& queue, const DemolishableCount& count, const Values& values,
                      Projection project = {}) {
    if (count.only_in_collections == 0) [[likely]]
        return;
    for (const auto& each : values) {
        const Value& value = std::invoke(project, each);
        if (value.is(Kind::Object) && value.record()->strong_count() > 1)
            queue.add_cycle_root(*value.as<ObjectValue>());
    }
}

// The fast half of leaving a scope, the same for every kind of scope: its
// roots are noted, and the answer is whether letting it go is all there is
// to do. When it is not, CleanupRuntime::leave_scope_with_cleanup does the
// rest.
inline bool leaves_plainly(DeferredCleanup& queue, const DemolishableCount& count,
                           const Environment& scope) {
    note_cycle_roots(queue, count, scope.bindings(), &Binding::value);
    return !left_scope_needs_cleanup(scope, count);
}

} // namespace tevo::cleanup
