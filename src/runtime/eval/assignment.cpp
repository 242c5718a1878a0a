// Assignment: the plain store, the compound operators and `++`/`--`, over
// targets resolved once (see assignment_target.h).

#include "runtime/eval/assignment_target.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/name_place.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo {

using namespace ast;
using assignment::Target;

namespace assignment {

TevoCoreError unsupported_target() {
    return TevoCoreError::runtime("unsupported assignment target");
}
TevoCoreError read_only() {
    return TevoCoreError::runtime("Cannot modify __system__");
}
TevoCoreError ref_steps_exceeded() {
    return TevoCoreError::runtime("reference dereference recursion limit reached");
}

// The weak value is resolved first because it may lead to a Cell. Only one Cell is opened; its
// content is returned as it stands.
Value plain_form(const Value& value) {
    Value plain = value.resolve_weak_value();
    if (plain.is(Kind::Cell))
        return cell_content(plain);
    return plain;
}

// Each round looks up one name and either stores, refuses, or moves on to the name its Ref stands
// for. If `a` holds a Ref to `b` and `b` one to `c`, two rounds follow Refs and the third stores
// in `c`; `a` and `b` keep their Refs.
Result<void> write_name(EvalRuntime& runtime, const Identifier* name, Value value, bool weak,
                        const EnvRef& scope) {
    // A Ref to another name is followed here, step by step, rather than by
    // nested calls, so that a Ref that reaches itself ends in an error.
    const Identifier* target = name;
    EnvRef where = scope;
    Value ref_held; // keeps the followed Ref's tree alive
    for (int steps = 0;; ++steps) {
        Binding* binding = where->find_resolved(target->binding_depth, target->name);
        // Captures by reference, so it speaks for the name and scope reached so far, not those the
        // write began with. It moves `value` away, so its result must be returned at once.
        auto refused = [&] {
            // The scope's own refusal of a name nothing binds or that may not
            // change.
            return where->assign_resolved_with_weak_write(target->binding_depth, target->name,
                                                          std::move(value), weak);
        };
        if (!binding)
            return refused();
        Place place = Place::of(*binding);
        if (place.takes_store()) {
            place.store(std::move(value), weak);
            return {};
        }
        if (!place.passes_writes_on())
            return refused();
        // A copy of the bound value keeps the LvalueRef alive while `ref` points into it, even if
        // the write below rebinds the name.
        Value bound = binding->value;
        // Tested only when yet another Ref turns up, so a chain of exactly kMaxRefSteps Refs still
        // reaches its store.
        if (steps == kMaxRefSteps)
            return ref_steps_exceeded();
        const LvalueRef& ref = *bound.as<LvalueRef>();
        // Only a Ref to a plain name can be followed by this loop; any other form is handed to the
        // runtime, which finishes the write.
        if (ref.form != LvalueRef::Form::Expression || !is<Identifier>(ref.expression)) {
            TRY(runtime.assign_reference_with_weak_write(ref, std::move(value), weak));
            return {};
        }
        target = as<Identifier>(ref.expression);
        where = ref.scope;
        // This comes last because it lets go of the previous Ref, whose tree `target` pointed into
        // until it was reassigned above.
        ref_held = std::move(bound);
    }
}

// Reads the place once and writes it at most once. The result is the value written, or for `?:=`
// on a place that is not nullish, the value already there.
Result<Value> update_place(EvalRuntime& runtime, AssignOp op, const Target& place,
                           const Value& right) {
    Value current = TRY(place.read());
    if (std::optional<BinaryOp> arithmetic = runtime::compound_arithmetic(op)) {
        // Both sides are converted, left first, before the write, so a failed conversion leaves
        // the place unchanged. With 4 in the place and 3 on the right, `+=` writes and returns 7.
        double left = TRY(runtime.value_to_number(current));
        double operand = TRY(runtime.value_to_number(right));
        Value result = Value::number(runtime::arithmetic_number(*arithmetic, left, operand));
        TRY(place.write(result, false));
        return result;
    }
    if (op == AssignOp::Concat) {
        Value result = TRY(runtime.concat_values(current, right));
        TRY(place.write(result, false));
        return result;
    }
    // `?:=`
    if (!TRY(runtime.value_is_nullish_inner(current, 0)))
        return current;
    // `right` was evaluated before this call, so a place that already has a value skips the write
    // but not the evaluation.
    TRY(place.write(right, false));
    return right;
}

// Gives both values, so that a caller can use either one. The old value stays in the form it was
// read, not as the number made from it: 4 with a step of -1 gives old 4 and new 3.
Result<Step> step_place(EvalRuntime& runtime, const Target& place, double step) {
    Step update;
    update.old_value = TRY(place.read());
    // A name holding a Ref reads as the Ref, which would
    // show the new value once the update is made.
    if (update.old_value.is(Kind::Ref))
        update.old_value = TRY(runtime.deref_value(std::move(update.old_value)));
    double current = TRY(runtime.value_to_number(update.old_value));
    update.new_value = Value::number(current + step);
    TRY(place.write(update.new_value, false));
    return update;
}

// Resolves the target, then runs `body` with a way to read the place and a way to write it.
// Containers and keys are evaluated once, before `body`, so an index with side effects runs once
// even for an update that both reads and writes. The closures live on this stack frame and capture
// by reference, so `body` must not keep the Target after it returns.
Result<Value> with_target(EvalRuntime& runtime, const Expr* target, const EnvRef& scope,
                          FunctionRef<Result<Value>(const Target&)> body) {
    auto evaluate = [&]() -> Result<Value> { return runtime.eval_expression(target, scope); };
    switch (target->kind) {
    case ExprKind::Identifier: {
        auto write = [&](Value value, bool weak) {
            return write_name(runtime, as<Identifier>(target), std::move(value), weak, scope);
        };
        return body(Target{evaluate, write});
    }
    case ExprKind::Index: {
        auto* node = as<Index>(target);
        // The container is itself a target, so nested ones resolve from the outside in: for
        // `a[i][j]`, `a` is read, then `i` evaluated, then `a[i]` read, then `j` evaluated.
        return with_target(runtime, node->object, scope, [&](const Target& outer) -> Result<Value> {
            Value container = TRY(outer.read());
            Value index = TRY(runtime.eval_expression(node->index, scope));
            auto read = [&]() { return runtime.eval_index(container, index); };
            // A container rebuilt by the store goes to the place it was read from, which may in
            // turn rebuild its own container, and so on out to the name. These writes are strong
            // whatever `weak` says, as that flag belongs to the element alone.
            auto write_back = [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); };
            auto write = [&](Value value, bool weak) {
                return store_element(runtime, container, index, std::move(value), weak, write_back);
            };
            return body(Target{read, write});
        });
    }
    case ExprKind::DictAccess: {
        auto* node = as<DictAccess>(target);
        return with_target(runtime, node->object, scope, [&](const Target& outer) -> Result<Value> {
            Value container = TRY(outer.read());
            // The key becomes text once, so the read and the write use the same entry.
            KeyText key = TRY(runtime.eval_dict_key(node->key, scope));
            auto read = [&]() -> Result<Value> {
                // The container may have been read as a Ref, so it is followed before the lookup;
                // the write passes it on as it was read.
                Value plain = TRY(runtime.deref_value(container));
                return runtime.eval_dict_access(plain, key);
            };
            auto write_back = [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); };
            auto write = [&](Value value, bool weak) {
                return store_entry(runtime, container, key, std::move(value), weak, write_back);
            };
            return body(Target{read, write});
        });
    }
    case ExprKind::Slice: {
        auto* node = as<Slice>(target);
        // Unlike the two cases above, the object is evaluated as a plain expression, not resolved
        // as a target. The write gets the object's expression again, to find where the changed
        // container belongs.
        Value container = TRY(runtime.eval_expression(node->object, scope));
        Value start = TRY(runtime.eval_optional_expr(node->start, scope));
        Value count = TRY(runtime.eval_optional_expr(node->end, scope));
        auto read = [&]() { return runtime.eval_slice(container, start, count); };
        // The weak flag is dropped: a slice is stored the same way with or without it.
        auto write = [&](Value value, bool) {
            return store_slice_in_name(runtime, node->object, start, count, std::move(value),
                                       scope);
        };
        return body(Target{read, write});
    }
    // Only path operators name a place; other binary expressions leave the switch and get the
    // refusing write below.
    case ExprKind::Binary: {
        auto* node = as<Binary>(target);
        if (is_path_operator(node->op)) {
            // `body` has already worked out the final value, so the path is given a plain `:=` and
            // not the operator that was in the source.
            auto write = [&](Value value, bool weak) -> Result<void> {
                TRY(runtime.assign_path_target(node, ":=", std::move(value), weak, scope));
                return {};
            };
            return body(Target{evaluate, write});
        }
        break;
    }
    default: break;
    }
    // Any other expression can hold a container that lives in a shared cell
    // (a call's result, say), but cannot take a rebuilt one.
    auto refuse = [](Value, bool) -> Result<void> { return unsupported_target(); };
    return body(Target{evaluate, refuse});
}

} // namespace assignment

namespace {

// Guards `++` and `--` only. Path expressions are absent, so stepping one is an error even though
// with_target can write to it.
bool is_assignable(const Expr* target) {
    switch (target->kind) {
    case ExprKind::Identifier:
    case ExprKind::Index:
    case ExprKind::Slice:
    case ExprKind::DictAccess: return true;
    default: return false;
    }
}

// Null for anything but a binary expression with a path operator, so callers can test and use it
// in one condition.
const Binary* path_target(const Expr* target) {
    if (!is<Binary>(target) || !is_path_operator(as<Binary>(target)->op))
        return nullptr;
    return as<Binary>(target);
}

} // namespace

Result<Value> EvalRuntime::assign(const Assignment* node, Value right, const EnvRef& scope) {
    const Expr* target = node->left;
    // Paths go first because they receive the operator's own text and so take compound operators
    // too; none of the cases below sees a path target.
    if (const Binary* path = path_target(target))
        return assign_path_target(path, node->op_text.view(), std::move(right), node->is_weak_write,
                                  scope);
    switch (node->op) {
    case AssignOp::Assign:
        return assign_lvalue(target, std::move(right), node->is_weak_write, scope);
    case AssignOp::Add:
    case AssignOp::Subtract:
    case AssignOp::Multiply:
    case AssignOp::Divide:
    case AssignOp::Power: {
        // The optional is opened without a test because just the five arithmetic operators arrive
        // here. An operator added to these cases must also be known to compound_arithmetic.
        BinaryOp arithmetic = *runtime::compound_arithmetic(node->op);
        if (is<Identifier>(target) && right.is_number()) {
            // Counters and accumulators: update the number where it is bound.
            auto* name = as<Identifier>(target);
            if (Binding* binding = scope->find_resolved(name->binding_depth, name->name)) {
                Place place = Place::of(*binding);
                // The shortcut needs a number on both sides, which no conversion or script code
                // can then interrupt. An unbound name, a Ref or a text falls through to the
                // general path, which converts or reports the error.
                if (place.holds_number())
                    return Value::number(place.update_number(arithmetic, right.as_number()));
            }
        }
        return assignment::with_target(*this, target, scope, [&](const Target& place) {
            return assignment::update_place(*this, node->op, place, right);
        });
    }
    case AssignOp::Concat:
        if (is<Identifier>(target)) {
            // Building a text piece by piece: append to the variable's own
            // text when nothing else holds it, instead of copying it each time.
            const Identifier* name = as<Identifier>(target);
            // The shortcut is taken only if append_in_place answers true; on false the general
            // path below builds the joined value and writes it.
            Binding* binding = scope->find_resolved(name->binding_depth, name->name);
            if (binding && Place::of(*binding).grows_text() &&
                TRY(runtime::append_in_place(*this, binding->value, right)))
                return binding->value;
        }
        return assignment::with_target(*this, target, scope, [&](const Target& place) {
            return assignment::update_place(*this, node->op, place, right);
        });
    case AssignOp::AssignIfNull:
        return assignment::with_target(*this, target, scope, [&](const Target& place) {
            return assignment::update_place(*this, node->op, place, right);
        });
    // Has no meaning for a target that is not a path, so it ends in the error below.
    case AssignOp::Replace: break;
    }
    return TevoCoreError::runtime(
        fmt::format("unsupported assignment operator '{}'", node->op_text.view()));
}

Result<Value> EvalRuntime::assign_lvalue(const Expr* target, Value value, bool weak,
                                         const EnvRef& scope) {
    switch (target->kind) {
    case ExprKind::Identifier:
        // The name gets a copy because `value` is also the result. That result is the value passed
        // in, not one read back from the name.
        TRY(assignment::write_name(*this, as<Identifier>(target), value, weak, scope));
        return value;
    case ExprKind::Index: {
        auto* node = as<Index>(target);
        return assign_index_target(node->object, node->index, std::move(value), weak, scope);
    }
    case ExprKind::Slice: {
        auto* node = as<Slice>(target);
        return assign_slice_target(node->object, node->start, node->end, std::move(value), scope);
    }
    case ExprKind::DictAccess: {
        auto* node = as<DictAccess>(target);
        return assign_dict_target(node->object, node->key, std::move(value), weak, scope);
    }
    default:
        if (const Binary* path = path_target(target))
            return assign_path_target(path, ":=", std::move(value), weak, scope);
        return assignment::unsupported_target();
    }
}

// For callers that want only the value after the step.
Result<Value> EvalRuntime::update_lvalue(const Expr* target, double step, const EnvRef& scope) {
    LvalueUpdate update = TRY(update_lvalue_with_old(target, step, scope));
    return std::move(update.new_value);
}

Result<EvalRuntime::LvalueUpdate>
EvalRuntime::update_lvalue_with_old(const Expr* target, double step, const EnvRef& scope) {
    // Refused before any part of the target is evaluated, so a rejected update runs no script
    // code.
    if (!is_assignable(target))
        return TevoCoreError::runtime("unsupported update target");
    assignment::Step update;
    // The body can return only a single Value, so both results leave through `update` and the
    // empty Value is discarded. If the step fails, TRY returns before `update` is used.
    TRY(assignment::with_target(*this, target, scope, [&](const Target& place) -> Result<Value> {
        update = TRY(assignment::step_place(*this, place, step));
        return Value();
    }));
    return LvalueUpdate{std::move(update.old_value), std::move(update.new_value)};
}

// Writing through a Ref is a call of that Ref with the new value as its one positional argument,
// and the call's result is returned.
Result<Value> EvalRuntime::assign_reference(const LvalueRef& ref, Value value) {
    CallArguments arguments;
    arguments.positional.push_back(std::move(value));
    return call_ref(ref, std::move(arguments));
}

} // namespace tevo
