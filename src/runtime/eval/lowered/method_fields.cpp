// Lowered reads and writes of the names a method's body leaves to its
// method scope: the receiver's fields, `self` and `this`, and whatever the
// scopes around bind. While the method scope waits (see
// PendingMethodScope), a mutable field that the node's site has found for
// the receiver's class is read or written at its entry, as the scope's
// alias of it would read or write it; the site's first use, another
// class, and every other name are answered as the scope would answer
// them. Once the scope is made (or in a call that made it first), the
// node is a free name like any.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/object/method_scope.h"

namespace tevo::lowered {

namespace {

// The method scope still to be made, when the node reads it: the node
// stands right inside the call's open scopes.
[[gnu::always_inline]] inline object_model::PendingMethodScope* waiting_scope(const Expr& node,
                                                                              const Frame& frame) {
    return frame.method_scope_pending() && node.hops == frame.depth ? frame.pending : nullptr;
}

} // namespace

namespace operations {

Result<Value> method_scope_name(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    object_model::PendingMethodScope* scope = waiting_scope(node, frame);
    if (!scope) [[unlikely]]
        return free_name(node, runtime, frame);
    if (const Value* entry = scope->field_found(node.name, node.field_site)) [[likely]]
        return is_weak_form(entry->kind()) ? entry->resolve_weak_value() : *entry;
    if (std::optional<Value> known = scope->read(node.name, node.field_site))
        return std::move(*known);
    // A name the scope would not bind: looked up above it.
    if (object_model::PendingMethodScope::binds_others(node.name))
        return free_name(node, runtime, frame);
    Value value = TRY(scope->above()->get_resolved(std::nullopt, node.name));
    return followed(runtime, value);
}

// `name := value`: a number into a field whose numbers are stored as they
// are replaces its entry; any other value, through the field's store.
Result<Value> assign_method_scope_name(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (object_model::PendingMethodScope* scope = waiting_scope(node, frame)) [[likely]] {
        if (right.is_number())
            if (Value* entry = scope->number_field_found(node.name, node.field_site)) [[likely]] {
                *entry = right;
                return right;
            }
        if (std::optional<Result<void>> written =
                scope->write(runtime, node.name, right, node.field_site)) {
            TRY(std::move(*written));
            return right;
        }
    }
    return assign_free_given(node, runtime, frame, std::move(right));
}

// `name op= number` on a field holding a number, stored as it is: updated
// at its entry, as reading the field, the arithmetic and the store would.
Result<Value> update_method_scope_name(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (object_model::PendingMethodScope* scope = waiting_scope(node, frame);
        scope && right.is_number()) {
        Value* entry = scope->number_field_found(node.name, node.field_site);
        if (entry && entry->is_number()) [[likely]] {
            *entry = Value::number(
                runtime::arithmetic_number(node.binary_op, entry->as_number(), right.as_number()));
            return *entry;
        }
    }
    return update_free_given(node, runtime, frame, std::move(right));
}

} // namespace operations

} // namespace tevo::lowered
