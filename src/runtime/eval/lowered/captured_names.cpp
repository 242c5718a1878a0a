// The names closures read, kept in their scope's cells (see ScopeShape),
// and the closures themselves: each operation does what its kin on a
// local does in a slot, in the name's binding.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/declarations.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/name_lookup.h"

namespace tevo::lowered {

using ast::as;

namespace {

// The general assignment, in the frame's scope (see assign_in_scope).
Result<Value> assigned_in_scope(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    BackToSlots back(frame);
    return runtime.assign(as<ast::Assignment>(node.source), std::move(right), frame.environment());
}

} // namespace

Binding* cell_binding_of(const Expr& node, Frame& frame) {
    if (frame.slots) [[likely]]
        return binding_at(*frame.cells[frame.depth - 1 - node.hops], node.slot, node.name);
    Environment* holder = scope_up(frame.scope.get(), node.hops);
    uint32_t position = node.index;
    return holder ? binding_in(*holder, node.name, position) : nullptr;
}

void pin_frames_with_cells_in(LoweredBodies& bodies, const Environment& scope) {
    // Pinning a frame lists no frame and lets none go; the list is read by
    // position all the same, which stays safe were it to change.
    const std::vector<Frame*>& frames = bodies.frames_with_cells;
    for (const Environment* at = &scope; at; at = at->parent())
        for (size_t listed = 0; listed < frames.size(); ++listed) {
            Frame* frame = frames[listed];
            for (uint32_t level = 0; level < frame->depth && frame->levels[level].shape->with_cells;
                 ++level)
                if (frame->cells[level] == at)
                    frame->pin();
        }
}

namespace operations {

Result<Value> cell(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (const Binding* binding = cell_binding_of(node, frame)) [[likely]]
        return followed(runtime, binding->value);
    // Not where lowering placed it: the name walk decides.
    BackToSlots back(frame);
    Value value = TRY(frame.environment()->get_resolved(
        as<ast::Identifier>(node.source)->binding_depth, node.name));
    return followed(runtime, value);
}

// `name := value` on a captured name, stored in its binding under the
// conditions of assign_local.
Result<Value> assign_cell(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (Binding* binding = cell_binding_of(node, frame)) [[likely]]
        if (Place place = Place::of(*binding); place.takes_store()) [[likely]] {
            place.store(right);
            return right;
        }
    return assigned_in_scope(node, runtime, frame, std::move(right));
}

// `name op= number` on a captured name holding a number.
Result<Value> update_cell(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (right.is_number())
        if (Binding* binding = cell_binding_of(node, frame)) [[likely]]
            if (Place place = Place::of(*binding); place.holds_number()) [[likely]] {
                place.update_number(node.binary_op, right.as_number());
                return binding->value;
            }
    return assigned_in_scope(node, runtime, frame, std::move(right));
}

// `name++` and its kin on a captured name holding a number.
Result<Value> step_cell(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (Binding* binding = cell_binding_of(*node.first, frame)) [[likely]]
        if (Place place = Place::of(*binding); place.holds_number()) [[likely]] {
            double before = place.value.as_number();
            place.put_number(before + node.number);
            return Value::number(node.postfix ? before : before + node.number);
        }
    return tree_walked(node, runtime, frame);
}

// A closure, made in the innermost scope: the cells of the innermost
// level while the frame runs in slots (the global scope around a
// top-level statement's slots, when no level is open).
Result<Value> closure(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (!frame.slots)
        return runtime.make_closure(node.source, frame.scope);
    if (frame.depth == 0)
        return runtime.make_closure(node.source, frame.parent_scope());
    return runtime.make_closure(node.source, EnvRef::retained(frame.cells[frame.depth - 1]));
}

// A let in a scope with cells.
Flow declaration_in_cells(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    Value value = TRY_STEP(frame, declared_value(node, runtime, frame));
    // The value may have made the scopes from the slots.
    if (frame.slots) [[likely]]
        frame.bind_in_cells(node.index, stored(std::move(value)));
    else
        declare(*frame.scope, *as<ast::VariableDeclaration>(node.source), std::move(value));
    return Flow::Normal;
}

} // namespace operations

} // namespace tevo::lowered
