// A slot frame's scopes: made from the slots when asked for, left as the
// tree walker leaves them, and given back to the slots when nothing but
// the frame holds them.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/object.h"

namespace tevo::lowered {

void Frame::make_pending_scope() { pending->make(); }

void Frame::make_environment() {
    EnvRef made = parent_scope();
    for (uint32_t at = 0; at < depth; ++at) {
        made = Environment::make(std::move(made));
        const Level& level = levels[at];
        const ScopeShape& shape = *level.shape;
        for (uint32_t i = 0; i < level.bound; ++i)
            made->append_binding(shape.names[i], std::move(slots[shape.base + i]), shape.is_mutable[i], false);
    }
    scope = std::move(made);
    slots = nullptr;
}

// The scopes go back into the slots when each is held by the next inner
// one alone (the innermost by the frame), nothing watches them or awaits
// their clean-up, and each binds exactly the names its level has bound,
// as the slots bound them (an eval may have bound more, or bound one anew).
void Frame::return_to_slots() {
    const Environment* holder = scope.get();
    for (uint32_t at = depth; at-- > 0;) {
        if (!holder || holder->strong_count() != 1 || holder->watched() || holder->cleanup_deferred() ||
            holder->lazy_bindings())
            return;
        const Level& level = levels[at];
        const ScopeShape& shape = *level.shape;
        const Environment::Bindings& bindings = holder->bindings();
        if (bindings.size() != level.bound)
            return;
        for (uint32_t i = 0; i < level.bound; ++i) {
            const Binding& binding = bindings[i];
            if (binding.name != shape.names[i] || binding.is_mutable != shape.is_mutable[i] || binding.is_weak)
                return;
        }
        holder = holder->parent();
    }
    if (holder != parent->get())
        return;
    Environment* taken = scope.get();
    for (uint32_t at = depth; at-- > 0; taken = taken->parent()) {
        const ScopeShape& shape = *levels[at].shape;
        // The scope is about to go: its bindings are the frame's to take.
        auto& bindings = const_cast<Environment::Bindings&>(taken->bindings());
        for (uint32_t i = 0; i < levels[at].bound; ++i)
            storage[shape.base + i] = std::move(bindings[i].value);
    }
    slots = storage;
    scope = EnvRef();
}

bool Frame::scope_needs_cleanup(const DemolishableCount& count) const {
    return cleanup::left_scope_needs_cleanup(*scope, count);
}

bool Frame::slots_bind_collection() const {
    for (uint32_t at = 0; at < depth; ++at)
        for (uint32_t i = 0; i < levels[at].bound; ++i)
            if (object_model::holds_collection(slots[levels[at].shape->base + i].kind()))
                return true;
    return false;
}

Flow Frame::leave_scope(EvalRuntime& runtime, const EnvRef& left, Flow outcome) {
    // The commonest scope is let go as it is: no outcome to carry across.
    const DemolishableCount& count = *runtime.eval_state().demolishable_objects;
    if (!cleanup::left_scope_needs_cleanup(*left, count)) [[likely]] {
        cleanup::note_cycle_roots(*runtime.deferred_cleanup(), count, *left);
        return outcome;
    }
    return flow_of(runtime.leave_scope(left, control_flow_of(outcome)));
}

Flow Frame::close(EvalRuntime& runtime, Flow outcome) {
    if (slots) {
        // Nothing to do but release its names, last bound first.
        const DemolishableCount& count = *runtime.eval_state().demolishable_objects;
        if (!leaving_needs_cleanup(count)) [[likely]] {
            Level& level = levels[depth - 1];
            cleanup::note_cycle_roots_among(*runtime.deferred_cleanup(), count, [&](auto&& note) {
                for (uint32_t i = 0; i < level.bound; ++i)
                    note(slots[level.shape->base + i]);
            });
            for (uint32_t i = level.bound; i-- > 0;)
                slots[level.shape->base + i] = Value();
            --depth;
            return outcome;
        }
        make_environment();
    }
    --depth;
    EnvRef outer = scope->parent_ref();
    Flow left = leave_scope(runtime, scope, outcome);
    scope = std::move(outer);
    back_to_slots();
    return left;
}

} // namespace tevo::lowered
