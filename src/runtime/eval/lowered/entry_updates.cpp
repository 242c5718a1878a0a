// Entries of a Dict a name holds that hold a number, changed where they
// are held: `d{k} op= number` under a key that runs nothing, `d{k} :=
// number` under any key, and `d{k} := d.get(k, n) op number`, whose entry
// is read where it is held too. The name is a local, a captured name or a
// free name, read where reading it runs nothing; a Dict it holds lives in
// a shared cell, and when no other value shares its table, putting one
// number in place of another there is all the general store does.
// Anything else takes the general way.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"

namespace tevo::lowered {

namespace {

// The value a name holds, read where reading it runs nothing: a local in
// its slot, a captured name in its cell, a free name where it was found
// before; null elsewhere.
[[gnu::always_inline]] inline const Value* held_at_hand(const Expr& name, Frame& frame) {
    if (name.run == operations::local)
        return frame.slots ? &frame.slots[name.slot] : nullptr;
    const Binding* binding = name.run == operations::cell ? cell_binding_of(name, frame)
                                                          : free_binding_where_found(name, frame);
    return binding ? &binding->value : nullptr;
}

// The table of a Dict such a name holds in a shared cell; null for any
// other value.
[[gnu::always_inline]] inline DictBuffer* dict_at_hand(const Expr& name, Frame& frame) {
    const Value* held = held_at_hand(name, frame);
    if (!held || !held->is(Kind::Cell))
        return nullptr;
    Value& content = cell_content(*held);
    return content.is(Kind::Dict) ? content.as<DictBuffer>() : nullptr;
}

// The entry under `key` of such a Dict that no other value shares, where
// it holds a number; null elsewhere.
[[gnu::always_inline]] inline Value* number_entry_at_hand(const Expr& name, std::string_view key,
                                                          Frame& frame) {
    DictBuffer* buffer = dict_at_hand(name, frame);
    if (!buffer || buffer->strong_count() != 1)
        return nullptr;
    auto found = buffer->entries.find(key);
    if (found == buffer->entries.end() || !found->second.is_number())
        return nullptr;
    return &found->second;
}

// The text a key gives where evaluating it runs nothing: a String literal,
// or a String a local holds or an Array at hand holds at a number at hand.
[[gnu::always_inline]] inline bool text_running_nothing(const Expr& key, Frame& frame,
                                                        std::string_view& text) {
    if (key.run == operations::string) {
        text = ast::as<ast::StringLiteral>(key.source)->value;
        return true;
    }
    const Value* held = key.run == operations::local && frame.slots ? &frame.slots[key.slot]
                        : key.number_at == Expr::NumberAt::Element
                            ? element_running_nothing(key, frame)
                            : nullptr;
    if (!held || !held->is_string())
        return false;
    text = held->text();
    return true;
}

// The key of an entry target where it runs nothing: a written one, or one
// of those texts.
[[gnu::always_inline]] inline bool key_at_hand(const Expr& entry, Frame& frame,
                                               std::string_view& key) {
    if (!entry.second) {
        key = entry.written_keys.front().view();
        return true;
    }
    return text_running_nothing(*entry.second, frame, key);
}

// `d{k} op= number` with an arithmetic `op` (the node's), the number
// running nothing, updated in place; null where it is not.
[[gnu::always_inline]] inline Value* updated_at_hand(const Expr& node, Frame& frame) {
    double right;
    std::string_view key;
    if (!number_running_nothing(*node.second, frame, right) ||
        !key_at_hand(*node.first, frame, key))
        return nullptr;
    Value* held = number_entry_at_hand(*node.first->first, key, frame);
    if (!held)
        return nullptr;
    update_number_in_place(*held, node.op, right);
    return held;
}

// `d{k} := number`, the number evaluated: the key, then the entry in place
// or the general store under that key.
Result<Value> number_stored(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    const Expr& entry = *node.first;
    std::string_view text;
    if (key_at_hand(entry, frame, text)) {
        if (Value* held = number_entry_at_hand(*entry.first, text, frame)) {
            new (held) Value(right);
            return right;
        }
        return assign_entry_given(node, runtime, frame, std::move(right));
    }
    Value key = TRY(run(entry.second, runtime, frame));
    if (key.is_string())
        if (Value* held = number_entry_at_hand(*entry.first, key.text(), frame)) {
            new (held) Value(right);
            return right;
        }
    KeyText computed = TRY(runtime.computed_dict_key(std::move(key)));
    return assign_entry_under(node, runtime, frame, computed, std::move(right));
}

// `d.get(k) op number` and `d.get(k, n) op number` (the node's `op`) on a
// Dict at hand, under a text that runs nothing, the numbers running nothing
// too: the entry's number, or the default's for a missing entry, taken
// with the number where nothing else would run; false where it is not.
[[gnu::always_inline]] inline bool got_running_nothing(const Expr& right, Frame& frame,
                                                       double& number) {
    const Expr& get = *right.first;
    double operand;
    double fallback;
    bool with_default = get.arguments.size() == 2;
    std::string_view key;
    DictBuffer* buffer = dict_at_hand(*get.first, frame);
    if (!buffer || !text_running_nothing(*get.arguments[0], frame, key) ||
        (with_default && !number_running_nothing(*get.arguments[1], frame, fallback)) ||
        !number_running_nothing(*right.second, frame, operand))
        return false;
    auto found = buffer->entries.find(key);
    if (found == buffer->entries.end() ? !with_default : !found->second.is_number())
        return false;
    double entry = found == buffer->entries.end() ? fallback : found->second.as_number();
    number = runtime::arithmetic_number(right.op, entry, operand);
    return true;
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
    if (!right.is_number())
        return assign_entry_given(node, runtime, frame, std::move(right));
    return number_stored(node, runtime, frame, std::move(right));
}

Result<Value> assign_entry_from_get(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    double number;
    if (got_running_nothing(*node.second, frame, number))
        return number_stored(node, runtime, frame, Value::number(number));
    return assign_local_entry(node, runtime, frame);
}

} // namespace operations

} // namespace tevo::lowered
