// Entries of a Dict a local holds that hold a number, updated where they
// are held: `d{k} op= number` and `d{k} := number`. A Dict a local holds
// lives in a shared cell; when no other value shares its table, replacing
// one number by another there is all the general store does.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"

namespace tevo::lowered {

namespace {

// The key of an entry target when finding it runs nothing: a written one,
// or a text a local holds.
[[gnu::always_inline]] inline std::optional<std::string_view> key_at_hand(const Expr& entry,
                                                                          Frame& frame) {
    if (!entry.second)
        return entry.written_keys.front().view();
    if (entry.second->run != operations::local)
        return std::nullopt;
    const Value& key = frame.slots[entry.second->slot];
    if (!key.is(Kind::String))
        return std::nullopt;
    return key.text();
}

} // namespace

Value* entry_number_at_hand(const Expr& entry, Frame& frame) {
    if (entry.run != operations::dict_access || entry.first->run != operations::local ||
        !frame.slots)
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
    std::optional<std::string_view> key = key_at_hand(entry, frame);
    if (!key)
        return nullptr;
    auto found = buffer->entries.find(absl::string_view(key->data(), key->size()));
    if (found == buffer->entries.end() || !found->second.is_number())
        return nullptr;
    return &found->second;
}

namespace operations {

namespace {

// `d{k} op= number` with an arithmetic `op` (the node's), the number
// running nothing, updated in place; null where it is not.
[[gnu::always_inline]] inline Value* entry_updated_at_hand(const Expr& node, Frame& frame) {
    double right;
    if (!number_running_nothing(*node.second, frame, right))
        return nullptr;
    Value* held = entry_number_at_hand(*node.first, frame);
    if (!held)
        return nullptr;
    // A number replaced by a number has nothing to release.
    new (held) Value(Value::number(runtime::arithmetic_number(node.op, held->as_number(), right)));
    return held;
}

} // namespace

Result<Value> update_entry_arithmetic(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    if (Value* held = entry_updated_at_hand(node, frame))
        return *held;
    return update_element_arithmetic(node, runtime, frame);
}

Flow update_entry_statement(const Stmt& statement, EvalRuntime& runtime, Frame& frame) {
    if (entry_updated_at_hand(*statement.expression, frame))
        return Flow::Normal;
    return update_element_statement(statement, runtime, frame);
}

} // namespace operations

} // namespace tevo::lowered
