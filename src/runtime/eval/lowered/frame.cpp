// A slot frame's scopes: made from the slots when asked for, left as the
// tree walker leaves them, and given back to the slots when nothing but
// the frame holds them.

#include "runtime/cleanup/cleanup_walk.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/object/method_scope.h"
#include "runtime/object/object.h"

namespace tevo::lowered {

void Frame::make_pending_scope() {
    pending->make();
}

void Frame::listed(EvalRuntime& runtime, bool listed) {
    std::vector<Frame*>& frames = runtime.eval_state().lowered_bodies.frames_with_cells;
    if (listed) {
        frames.push_back(this);
        return;
    }
    for (size_t at = frames.size(); at-- > 0;)
        if (frames[at] == this) {
            frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
}

void Frame::open_cells(EvalRuntime& runtime) {
    uint32_t at = depth - 1;
    const Level& level = levels[at];
    const ScopeShape& shape = *level.shape;
    // The scope around is a level with cells too, or the one the function
    // was made in.
    EnvRef around = at > 0 ? EnvRef::retained(cells[at - 1]) : parent_scope();
    Environment* made = Environment::make(std::move(around)).leak();
    cells[at] = made;
    for (uint32_t i = 0; i < level.bound; ++i)
        if (shape.cell_at[i] != ScopeShape::kInSlot)
            made->append_binding(shape.names[i], std::move(slots[shape.base + i]),
                                 shape.is_mutable[i], false);
    if (at == 0)
        listed(runtime, true);
}

void Frame::bind_in_cells(uint32_t index, Value stored) {
    Level& level = levels[depth - 1];
    const ScopeShape& shape = *level.shape;
    if (shape.cell_at[index] == ScopeShape::kInSlot)
        return bind(index, std::move(stored));
    cells[depth - 1]->append_binding(shape.names[index], std::move(stored), shape.is_mutable[index],
                                     false);
    level.bound = index + 1;
}

void Frame::merge_cells(uint32_t at) {
    const Level& level = levels[at];
    const ScopeShape& shape = *level.shape;
    Environment::Bindings captured = cells[at]->take_bindings();
    Environment::Bindings all;
    all.reserve(level.bound);
    for (uint32_t i = 0; i < level.bound; ++i) {
        uint32_t cell = shape.cell_at[i];
        if (cell != ScopeShape::kInSlot)
            all.push_back(std::move(captured[cell]));
        else
            all.push_back(
                {shape.names[i], std::move(slots[shape.base + i]), shape.is_mutable[i], false});
    }
    cells[at]->set_bindings(std::move(all));
}

void Frame::split_cells(uint32_t at) {
    const Level& level = levels[at];
    const ScopeShape& shape = *level.shape;
    Environment::Bindings all = cells[at]->take_bindings();
    Environment::Bindings captured;
    for (uint32_t i = 0; i < level.bound; ++i) {
        if (shape.cell_at[i] != ScopeShape::kInSlot)
            captured.push_back(std::move(all[i]));
        else
            storage[shape.base + i] = std::move(all[i].value);
    }
    cells[at]->set_bindings(std::move(captured));
}

void Frame::make_environment() {
    EnvRef made = depth > 0 && levels[0].shape->with_cells ? EnvRef() : parent_scope();
    for (uint32_t at = 0; at < depth; ++at) {
        const Level& level = levels[at];
        const ScopeShape& shape = *level.shape;
        if (shape.with_cells) {
            // In the chain already: the frame's count of it goes to the
            // chain.
            merge_cells(at);
            made = EnvRef::adopt(cells[at]);
            continue;
        }
        made = Environment::make(std::move(made));
        for (uint32_t i = 0; i < level.bound; ++i)
            made->append_binding(shape.names[i], std::move(slots[shape.base + i]),
                                 shape.is_mutable[i], false);
    }
    scope = std::move(made);
    slots = nullptr;
}

// The scopes go back into the slots when each is held by the next inner
// one alone (the innermost by the frame) or is cells (held besides by the
// closures and Refs made there, which read no name a slot keeps), nothing
// watches them or awaits their clean-up, and each binds exactly the names
// its level has bound, as the slots bound them (an eval may have bound
// more, or bound one anew).
void Frame::return_to_slots() {
    const Environment* holder = scope.get();
    for (uint32_t at = depth; at-- > 0;) {
        const Level& level = levels[at];
        const ScopeShape& shape = *level.shape;
        if (!holder || (shape.with_cells ? holder != cells[at] : holder->strong_count() != 1) ||
            holder->watched() || holder->cleanup_deferred() || holder->lazy_bindings())
            return;
        const Environment::Bindings& bindings = holder->bindings();
        if (bindings.size() != level.bound)
            return;
        for (uint32_t i = 0; i < level.bound; ++i) {
            const Binding& binding = bindings[i];
            if (binding.name != shape.names[i] || binding.is_mutable != shape.is_mutable[i] ||
                binding.is_weak)
                return;
        }
        holder = holder->parent();
    }
    if (holder != parent->get())
        return;
    Environment* taken = scope.get();
    for (uint32_t at = depth; at-- > 0;) {
        Environment* outer = taken->parent();
        const Level& level = levels[at];
        const ScopeShape& shape = *level.shape;
        if (shape.with_cells) {
            cells[at]->retain(); // the frame's again
            split_cells(at);
        } else {
            // The scope is about to go: its bindings are the frame's to take.
            auto& bindings = const_cast<Environment::Bindings&>(taken->bindings());
            for (uint32_t i = 0; i < level.bound; ++i)
                storage[shape.base + i] = std::move(bindings[i].value);
        }
        taken = outer;
    }
    slots = storage;
    scope = EnvRef();
}

void Frame::pin() {
    if (slots)
        make_environment();
    storage = nullptr;
}

bool Frame::scope_needs_cleanup(const DemolishableCount& count) const {
    return cleanup::left_scope_needs_cleanup(*scope, count);
}

bool Frame::slots_bind_collection() const {
    for (uint32_t at = 0; at < depth; ++at) {
        for (uint32_t i = 0; i < levels[at].bound; ++i)
            if (object_model::holds_collection(slots[levels[at].shape->base + i].kind()))
                return true;
        if (levels[at].shape->with_cells && cleanup::binds_collection(*cells[at]))
            return true;
    }
    return false;
}

Flow Frame::leave_scope(EvalRuntime& runtime, const EnvRef& left, Flow outcome) {
    // The commonest scope is let go as it is: no outcome to carry across.
    if (cleanup::leaves_plainly(*runtime.deferred_cleanup(),
                                *runtime.eval_state().demolishable_objects, *left)) [[likely]]
        return outcome;
    return flow_of(runtime.leave_scope_with_cleanup(left, control_flow_of(outcome)));
}

Flow Frame::close(EvalRuntime& runtime, Flow outcome) {
    if (slots) {
        // Nothing to do but release its names, last bound first.
        const DemolishableCount& count = *runtime.eval_state().demolishable_objects;
        if (!leaving_needs_cleanup(count)) [[likely]] {
            Level& level = levels[depth - 1];
            cleanup::note_cycle_roots(*runtime.deferred_cleanup(), count,
                                      std::span(slots + level.shape->base, level.bound));
            release_level();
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

// Cells a closure still holds are a scope held elsewhere; otherwise the
// level goes as one without.
Flow Frame::close_with_cells(EvalRuntime& runtime, Flow outcome) {
    bool outermost = depth == 1;
    if (slots) {
        uint32_t at = depth - 1;
        Environment* held = cells[at];
        const DemolishableCount& count = *runtime.eval_state().demolishable_objects;
        if (held->strong_count() == 1 &&
            !object_model::may_demolish(count, [&] { return slots_bind_collection(); })) {
            cleanup::note_cycle_roots(*runtime.deferred_cleanup(), count, held->bindings(),
                                      &Binding::value);
            outcome = close(runtime, outcome);
            held->release();
        } else {
            // Left as the tree walker leaves it: the cells bind all its
            // names, and the frame's count of them is the leaver's.
            merge_cells(at);
            --depth;
            outcome = leave_scope(runtime, EnvRef::adopt(held), outcome);
        }
    } else {
        outcome = close(runtime, outcome);
    }
    if (outermost)
        listed(runtime, false);
    return outcome;
}

Flow Frame::leave_call_with_cells(EvalRuntime& runtime, Flow outcome) {
    const DemolishableCount& count = *runtime.eval_state().demolishable_objects;
    if (slots && cells[0]->strong_count() == 1 &&
        !object_model::may_demolish(count, [&] { return slots_bind_collection(); })) {
        cells[0]->release();
    } else if (slots || leaving_needs_cleanup(count)) {
        outcome = leave_scope(runtime, environment(), outcome);
    }
    listed(runtime, false);
    return outcome;
}

} // namespace tevo::lowered
