// Entries of a Dict a local holds that hold a number, changed where they
// are held: `d{k} op= number` and `d{k} := number` under a key that runs
// nothing (a written one or a local). A Dict a local holds lives in a
// shared cell; when no other value shares its table, putting one number
// in place of another there is all the general store does. Anything else
// takes the general way.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"

namespace tevo::lowered {

namespace {

// The number such an entry holds, in place; null where the local holds no
// Dict in a shared cell, another value shares the table, the key is no
// text, or the entry is missing or holds no number.
[[gnu::always_inline]] inline Value* entry_number_at_hand(const Expr& entry, Frame& frame) {
    if (!frame.slots)
        return nullptr;
    const Value& held = frame.slots[entry.first->slot];
    if (!held.is(Kind::Cell))
        return nullptr;
    Value& dict = cell_content(held);
    if (!dict.is(Kind::Dict))
        return nullptr;
    auto* buffer = dict.as<DictBuffer>();
    if (buffer->strong_count() != 1)
        return nullptr;
    std::string_view key;
    if (entry.second) {
        const Value& computed = frame.slots[entry.second->slot];
        if (!computed.is_string())
            return nullptr;
        key = computed.text();
    } else {
        key = entry.written_keys.front().view();
    }
    auto found = buffer->entries.find(absl::string_view(key.data(), key.size()));
    if (found == buffer->entries.end() || !found->second.is_number())
        return nullptr;
    return &found->second;
}

// `d{k} op= number` with an arithmetic `op` (the node's), the number
// running nothing, updated in place; null where it is not.
[[gnu::always_inline]] inline Value* updated_at_hand(const Expr& node, Frame& frame) {
    double right;
    if (!number_running_nothing(*node.second, frame, right))
        return nullptr;
    Value* held = entry_number_at_hand(*node.first, frame);
    if (!held)
        return nullptr;
    update_number_in_place(*held, node.op, right);
    return held;
}

} // namespace

namespace operations {

Result<Value> update_local_entry(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (Value* held = updated_at_hand(node, frame))
        return *held;
    return update_element_arithmetic(node, runtime, frame);
}

Flow update_local_entry_statement(const Stmt& statement, EvalRuntime& runtime, Frame& frame) {
    if (updated_at_hand(*statement.expression, frame))
        return Flow::Normal;
    return update_element_statement(statement, runtime, frame);
}

// The value evaluated first, as the general store does.
Result<Value> assign_local_entry(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value right = TRY(run(node.second, runtime, frame));
    if (right.is_number())
        if (Value* held = entry_number_at_hand(*node.first, frame)) {
            new (held) Value(right);
            return right;
        }
    return assign_entry_given(node, runtime, frame, std::move(right));
}

} // namespace operations

} // namespace tevo::lowered
