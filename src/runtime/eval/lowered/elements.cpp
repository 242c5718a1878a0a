// Element reads, and stores into elements and entries, on the fast path:
// `a[i]`, `a[i] := v`,
// `d{k} := v`, `a[i] op= v`, `a[i]++` and their nested and mixed forms
// (`m[i][j] += v`, `d{k}[i] := v`), each part evaluated
// once and in the tree walker's order (assignment_target.h). A chain of
// containers ends in a name, to which a rebuilt value (a changed text) is
// written back, or in any other expression, which takes none.

#include "runtime/eval/assignment_target.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/indexing.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

namespace tevo::lowered {

using assignment::Target;

namespace {

// The place of a local in its slot or of a captured name in its cell;
// none for a name elsewhere.
std::optional<Place> place_at_hand(const Expr& name, Frame& frame) {
    if (name.op == Op::Local && frame.slots)
        return slot_place(name, frame);
    if (name.op == Op::Cell)
        if (Binding* binding = cell_binding_of(name, frame))
            return Place::of(*binding);
    return std::nullopt;
}

// A value written back to a name as the tree walker writes it: into its
// place at hand where that is all the write does.
Result<void> write_name(const Expr& name, Value value, bool weak, EvalRuntime& runtime,
                        Frame& frame) {
    if (!weak)
        if (std::optional<Place> place = place_at_hand(name, frame); place && place->takes_store())
            [[likely]] {
            place->store(std::move(value));
            return {};
        }
    BackToSlots back(frame);
    return assignment::write_name(runtime, ast::as<ast::Identifier>(name.source), std::move(value),
                                  weak, frame.environment());
}

// The place a lowered target designates, its parts evaluated once (the
// container first, then the index), handed to `body`.
Result<Value> with_place(const Expr& target, EvalRuntime& runtime, Frame& frame,
                         FunctionRef<Result<Value>(const Target&)> body) {
    auto evaluate = [&]() { return run(&target, runtime, frame); };
    if (target.op == Op::Index)
        return with_place(*target.first, runtime, frame, [&](const Target& outer) -> Result<Value> {
            Value container = TRY(outer.read());
            Value index = TRY(run(target.second, runtime, frame));
            auto read = [&]() { return runtime.eval_index(container, index); };
            auto write_back = [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); };
            auto write = [&](Value value, bool weak) {
                return assignment::store_element(runtime, container, index, std::move(value), weak,
                                                 write_back);
            };
            return body(Target{read, write});
        });
    if (target.op == Op::DictAccess)
        return with_place(*target.first, runtime, frame, [&](const Target& outer) -> Result<Value> {
            Value container = TRY(outer.read());
            KeyText key = TRY(dict_key(target, runtime, frame));
            auto read = [&]() -> Result<Value> {
                Value plain = TRY(runtime.deref_value(container));
                return runtime.eval_dict_access(plain, key);
            };
            auto write_back = [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); };
            auto write = [&](Value value, bool weak) {
                return assignment::store_entry(runtime, container, key, std::move(value), weak,
                                               write_back);
            };
            return body(Target{read, write});
        });
    if (ast::is<ast::Identifier>(target.source)) {
        auto write = [&](Value value, bool weak) {
            return write_name(target, std::move(value), weak, runtime, frame);
        };
        return body(Target{evaluate, write});
    }
    auto refuse = [](Value, bool) -> Result<void> { return assignment::unsupported_target(); };
    return body(Target{evaluate, refuse});
}

// The position an index number gives inside an Array; none outside it.
[[gnu::always_inline]] inline std::optional<size_t> position_inside(const Value& array,
                                                                    double number) {
    int64_t position = runtime::position_of(number);
    if (position < 0 || static_cast<uint64_t>(position) >= array_items(array).size())
        return std::nullopt;
    return static_cast<size_t>(position);
}

// The position such an index gives inside an Array; none for any other
// index, or one outside the Array.
[[gnu::always_inline]] inline std::optional<size_t>
position_at_hand(const Expr& index, const Value& array, Frame& frame) {
    double number;
    if (!number_running_nothing(index, frame, number))
        return std::nullopt;
    return position_inside(array, number);
}

// The value an Array at hand holds at an index that runs nothing (below).
const Value* element_held_at_hand(const Expr& element, Frame& frame);

// The Array a target's container designates when finding it runs nothing
// (a local in its slot, a free name where it was found before, or an
// element of such an Array at a number at hand) and it lives in a shared
// cell, where a store changes it in place and writes nothing back (as a
// variable and an element hold an Array). Null for anything else, which
// the general way takes.
[[gnu::always_inline]] inline Value* array_at_hand(const Expr& container, Frame& frame) {
    return array_in_cell(container.op == Op::Index ? element_held_at_hand(container, frame)
                                                   : name_value_at_hand(container, frame));
}

[[gnu::always_inline]] inline const Value* element_held(const Expr& element, Frame& frame) {
    const Value* outer = array_at_hand(*element.first, frame);
    std::optional<size_t> at =
        outer ? position_at_hand(*element.second, *outer, frame) : std::nullopt;
    return at ? &array_items(*outer)[*at] : nullptr;
}

[[gnu::noinline]] const Value* element_held_at_hand(const Expr& element, Frame& frame) {
    return element_held(element, frame);
}

// An element such a target designates in an Array at hand (array_at_hand)
// at a number that runs nothing.
struct ElementAtHand {
    Value& array;
    size_t at;

    const Value& held() const { return array_items(array)[at]; }
    Value& to_change() const { return mutable_array_items(array)[at]; }
};

[[gnu::always_inline]] inline std::optional<ElementAtHand> element_at_hand(const Expr& element,
                                                                           Frame& frame) {
    // The updates share their operations with entry targets (`d{k} op= n`),
    // whose container may be an Array too: an entry is never an element.
    if (element.op != Op::Index)
        return std::nullopt;
    Value* array = array_at_hand(*element.first, frame);
    if (!array)
        return std::nullopt;
    std::optional<size_t> at = position_at_hand(*element.second, *array, frame);
    if (!at)
        return std::nullopt;
    return ElementAtHand{*array, *at};
}

// `target[index] op= number` with an arithmetic `op` (the node's) on a
// number an Array at hand holds: updated where it is held, which is all
// the general update does there. Null where it is not.
[[gnu::always_inline]] inline Value* updated_at_hand(const Expr& node, Frame& frame, double right) {
    std::optional<ElementAtHand> element = element_at_hand(*node.first, frame);
    if (!element || !element->held().is_number())
        return nullptr;
    Value& held = element->to_change();
    update_number_in_place(held, node.binary_op, right);
    return &held;
}

// `target[index] op= value`, `_=` and `?:=`, the value evaluated: the place.
Result<Value> update_element_given(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                   Value right) {
    AssignOp op = ast::as<ast::Assignment>(node.source)->op;
    if (runtime::compound_arithmetic(op) && right.is_number())
        if (Value* held = updated_at_hand(node, frame, right.as_number()))
            return *held;
    return with_place(*node.first, runtime, frame, [&](const Target& place) {
        return assignment::update_place(runtime, op, place, right);
    });
}

// `target[index] op= value` with an arithmetic `op`: where the value and
// the place run nothing, the number updated in place; null elsewhere.
[[gnu::always_inline]] inline Value* updated_running_nothing(const Expr& node, Frame& frame) {
    double right;
    if (!number_running_nothing(*node.second, frame, right))
        return nullptr;
    return updated_at_hand(node, frame, right);
}

// The value of a number that runs nothing or of a boolean literal, which
// holds no record: made without running anything.
[[gnu::always_inline]] inline std::optional<Value> plain_scalar_running_nothing(const Expr& operand,
                                                                                Frame& frame) {
    double number;
    if (number_running_nothing(operand, frame, number))
        return Value::number(number);
    if (operand.op == Op::Boolean)
        return Value::boolean(ast::as<ast::BooleanLiteral>(operand.source)->value);
    return std::nullopt;
}

// `target[index] := value`, not weak, where the value is such a scalar and
// an Array at hand holds the element: stored there, over a number or a
// boolean (which have nothing to release) where it lies. Null where it is
// not.
[[gnu::always_inline]] inline Value* scalar_stored_at_hand(const Expr& node, Frame& frame) {
    std::optional<Value> scalar = plain_scalar_running_nothing(*node.second, frame);
    if (!scalar)
        return nullptr;
    std::optional<ElementAtHand> at_hand = element_at_hand(*node.first, frame);
    if (!at_hand)
        return nullptr;
    Value& held = at_hand->to_change();
    if (held.is_number() || held.is(Kind::Boolean))
        new (&held) Value(std::move(*scalar));
    else
        held = std::move(*scalar);
    return &held;
}

} // namespace

const Value* element_running_nothing(const Expr& element, Frame& frame) {
    return element_held(element, frame);
}

bool element_number_running_nothing(const Expr& element, Frame& frame, double& number) {
    const Value* held = element_held(element, frame);
    if (!held || !held->is_number())
        return false;
    number = held->as_number();
    return true;
}

namespace operations {

// `object[index]`. A container in a slot or in a free name where it was
// found before, at an index that runs nothing, is read where it is held,
// without a copy, an Array's element straight from its items; otherwise a
// container read as it is (or held in a shared cell) at a number takes
// neither a dereference nor a coercion.
Result<Value> index(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    double at_hand;
    const Value* held = nullptr;
    if (node.first->op == Op::Local && frame.slots)
        held = &frame.slots[node.first->slot];
    else if (node.first->op == Op::FreeName)
        held = name_value_at_hand(*node.first, frame);
    if (held && number_running_nothing(*node.second, frame, at_hand)) {
        const Value& container = held->is(Kind::Cell) ? cell_content(*held) : *held;
        int64_t position = runtime::position_of(at_hand);
        if (container.is(Kind::Array)) [[likely]] {
            const ArrayItems& items = array_items(container);
            if (position >= 0 && static_cast<uint64_t>(position) < items.size()) [[likely]]
                return items[static_cast<size_t>(position)];
        }
        if (runtime::read_as_is(container.kind()))
            return runtime::element_at(container, position);
    }
    Value object = TRY(run(node.first, runtime, frame));
    std::optional<double> number = TRY(plain_number_at(node.second, runtime, frame));
    const Value& container = object.is(Kind::Cell) ? cell_content(object) : object;
    if (number && runtime::read_as_is(container.kind())) [[likely]]
        return runtime::element_at(container, runtime::position_of(*number));
    Value position = number ? Value::number(*number) : TRY(run(node.second, runtime, frame));
    return runtime.eval_index(object, position);
}

// `target[index] := value`: the value, the index, then the target's parts.
// A number that runs nothing or a boolean literal is stored where an
// Array at hand holds the element.
Result<Value> assign_element(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    const Expr& element = *node.first;
    bool weak = ast::as<ast::Assignment>(node.source)->is_weak_write;
    if (!weak)
        if (Value* stored = scalar_stored_at_hand(node, frame))
            return *stored;
    Value right = TRY(run(node.second, runtime, frame));
    if (!weak)
        if (std::optional<ElementAtHand> at_hand = element_at_hand(element, frame)) {
            at_hand->to_change() = stored(right);
            return right;
        }
    Value position = TRY(run(element.second, runtime, frame));
    Value result = right;
    TRY(with_place(*element.first, runtime, frame, [&](const Target& outer) -> Result<Value> {
        Value container = TRY(outer.read());
        TRY(assignment::store_element(
            runtime, std::move(container), position, std::move(right), weak,
            [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); }));
        return Value();
    }));
    return result;
}

} // namespace operations

namespace {

// The table of a Dict that an element at hand holds in a shared cell (as
// an Array holds a record), made its own: a store changes it there and
// writes nothing back, as the general store does. Null for anything else.
[[gnu::always_inline]] inline DictBuffer* record_at_hand(const Expr& element, Frame& frame) {
    const Value* held = element_held_at_hand(element, frame);
    if (!held || !held->is(Kind::Cell))
        return nullptr;
    Value& content = cell_content(*held);
    return content.is(Kind::Dict) ? &mutable_dict(content) : nullptr;
}

// `target{key} := value`, the value and the key evaluated: the target's
// parts. A record an element at hand holds takes the value at once.
[[gnu::always_inline]] inline Result<Value>
store_under(const Expr& node, EvalRuntime& runtime, Frame& frame, const KeyText& key, Value right) {
    const Expr& entry = *node.first;
    bool weak = ast::as<ast::Assignment>(node.source)->is_weak_write;
    if (!weak && entry.first->op == Op::Index)
        if (DictBuffer* record = record_at_hand(*entry.first, frame)) {
            record->entries.insert_or_assign(key, stored(right));
            return right;
        }
    Value result = right;
    TRY(with_place(*entry.first, runtime, frame, [&](const Target& outer) -> Result<Value> {
        Value container = TRY(outer.read());
        TRY(assignment::store_entry(
            runtime, std::move(container), key, std::move(right), weak,
            [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); }));
        return Value();
    }));
    return result;
}

// ...the value evaluated: the key, then the target's parts.
[[gnu::always_inline]] inline Result<Value> store_in_entry(const Expr& node, EvalRuntime& runtime,
                                                           Frame& frame, Value right) {
    KeyText key = TRY(dict_key(*node.first, runtime, frame));
    return store_under(node, runtime, frame, key, std::move(right));
}

} // namespace

Result<Value> assign_entry_under(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 const KeyText& key, Value right) {
    return store_under(node, runtime, frame, key, std::move(right));
}

Result<Value> assign_entry_given(const Expr& node, EvalRuntime& runtime, Frame& frame,
                                 Value right) {
    return store_in_entry(node, runtime, frame, std::move(right));
}

namespace operations {

// `target{key} := value`: the value, the key, then the target's parts.
Result<Value> assign_entry(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    return store_in_entry(node, runtime, frame, std::move(right));
}

// `target[index] op= value`, `_=` and `?:=`: the value, then the place.
Result<Value> update_element(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    return update_element_given(node, runtime, frame, std::move(right));
}

Result<Value> update_element_arithmetic(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (Value* held = updated_running_nothing(node, frame)) [[likely]]
        return *held;
    return update_element(node, runtime, frame);
}

// The same as a statement, which makes no Value where the number is
// updated in place: one whose value runs nothing, or a plain number.
Flow update_element_statement(const Stmt& statement, EvalRuntime& runtime, Frame& frame) {
    const Expr& node = *statement.expression;
    if (updated_running_nothing(node, frame)) [[likely]]
        return Flow::Normal;
    std::optional<double> right = TRY_STEP(frame, plain_number_at(node.second, runtime, frame));
    if (right && updated_at_hand(node, frame, *right))
        return Flow::Normal;
    Value value = right ? Value::number(*right) : TRY_STEP(frame, run(node.second, runtime, frame));
    TRY_STEP(frame, update_element_given(node, runtime, frame, std::move(value)));
    return Flow::Normal;
}

// The same for `a[i] op= n` with `a` a local and `i` and `n` numbers at
// hand, the commonest form, checked in one line before the general one.
Flow update_local_element_statement(const Stmt& statement, EvalRuntime& runtime, Frame& frame) {
    const Expr& node = *statement.expression;
    const Expr& element = *node.first;
    double index;
    double right;
    if (frame.slots && number_at_hand(element.second, frame, index) &&
        number_at_hand(node.second, frame, right)) [[likely]]
        if (Value* array = array_in_cell(&frame.slots[element.first->slot])) [[likely]]
            if (std::optional<size_t> at = position_inside(*array, index);
                at && array_items(*array)[*at].is_number()) [[likely]] {
                update_number_in_place(mutable_array_items(*array)[*at], node.binary_op, right);
                return Flow::Normal;
            }
    return update_element_statement(statement, runtime, frame);
}

// `target[index] := value` as a statement, which makes no Value where the
// number is stored in place.
Flow assign_element_statement(const Stmt& statement, EvalRuntime& runtime, Frame& frame) {
    const Expr& node = *statement.expression;
    if (!ast::as<ast::Assignment>(node.source)->is_weak_write && scalar_stored_at_hand(node, frame))
        [[likely]]
        return Flow::Normal;
    TRY_STEP(frame, assign_element(node, runtime, frame));
    return Flow::Normal;
}

// `++` and `--` on an element, giving the value from before or after.
Result<Value> step_element(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    assignment::Step step;
    TRY(with_place(*node.first, runtime, frame, [&](const Target& place) -> Result<Value> {
        step = TRY(assignment::step_place(runtime, place, node.number));
        return Value();
    }));
    return node.postfix ? std::move(step.old_value) : std::move(step.new_value);
}

} // namespace operations

} // namespace tevo::lowered
