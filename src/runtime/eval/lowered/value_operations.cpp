// Lowered operations on values that the tree walker's own evaluation
// reproduces step by step: the unary operators on a value, steps on a
// local, slices, `?:` and dict reads with a written key. Apart from
// execution.cpp, whose hot paths they would only crowd.

#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/unary_operators.h"
#include "runtime/value/records.h"

namespace tevo::lowered {

Result<KeyText> dict_key(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (!node.second)
        return node.written_keys.front();
    return runtime.computed_dict_key(TRY(run(node.second, runtime, frame)));
}

namespace operations {

using ast::as;

// The other operators on a value: abs, sqrt, length and their kin.
Result<Value> unary_value(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value operand = TRY(run(node.first, runtime, frame));
    return runtime::apply_unary(runtime, as<ast::Unary>(node.source), operand);
}

// `name++`, `name--`, `++name` and `--name` on a local holding a number,
// updated where it is bound; any other the tree walker's.
Result<Value> step_local(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (frame.slots) [[likely]]
        if (Place slot = slot_place(*node.first, frame); slot.holds_number()) [[likely]] {
            double before = slot.value.as_number();
            slot.put_number(before + node.number);
            return Value::number(node.postfix ? before : before + node.number);
        }
    return tree_walked(node, runtime, frame);
}

// `object[start:end]`, either end left out.
Result<Value> slice(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value object = TRY(run(node.first, runtime, frame));
    Value start = node.second ? TRY(run(node.second, runtime, frame)) : Value();
    Value end = node.third ? TRY(run(node.third, runtime, frame)) : Value();
    return runtime.eval_slice(object, start, end);
}

// `left ?: right`: the right side only for a left side that is nullish.
Result<Value> defined_or(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value left = TRY(run(node.first, runtime, frame));
    if (TRY(runtime.value_is_nullish_inner(left, 0)))
        return run(node.second, runtime, frame);
    return left;
}

namespace {

// The entries of a Dict held as it is or in a shared cell (as a binding
// holds it); null for anything else.
[[gnu::always_inline]] inline const DictTable* held_entries(const Value& held) {
    const Value& plain = held.is(Kind::Cell) ? cell_content(held) : held;
    if (plain.is(Kind::Dict) || plain.is(Kind::ReadOnlyDict)) [[likely]]
        return &dict_buffer(plain).entries;
    return nullptr;
}

// A written key's entry, looked for first where the node found it last.
[[gnu::always_inline]] inline Value entry_or_null(const Expr& node, const DictTable& entries) {
    const Value* found = entries.find_hinted(node.written_keys.front(), node.found_at);
    return found ? *found : Value();
}

} // namespace

// `object{key}`: the object, then the key. A Dict (or a cell holding one)
// under a written key is read at once; a local holding it is read where
// it is held.
Result<Value> dict_access(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (node.second) {
        Value container = TRY(runtime.deref_value(TRY(run(node.first, runtime, frame))));
        return runtime.eval_dict_access(container, TRY(dict_key(node, runtime, frame)));
    }
    if (node.first->op == Op::Local && frame.slots) [[likely]]
        if (const DictTable* entries = held_entries(frame.slots[node.first->slot]))
            return entry_or_null(node, *entries);
    Value object = TRY(run(node.first, runtime, frame));
    if (const DictTable* entries = held_entries(object)) [[likely]]
        return entry_or_null(node, *entries);
    Value container = TRY(runtime.deref_value(std::move(object)));
    return runtime.eval_dict_access(container, node.written_keys.front());
}

} // namespace operations

} // namespace tevo::lowered
