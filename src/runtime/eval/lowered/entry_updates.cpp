// Entries of a Dict a name holds that hold a number, changed where they
// are held: `d{k} op= number` under a key that runs nothing, `d{k} :=
// number` under any key, and `d{k} := d.get(k, n) op number`, whose entry
// is read where it is held too (and only once where the target and the get
// read alike). The name is a local, a captured name or a free name, read
// where reading it runs nothing; a Dict it holds lives in a shared cell,
// and when no other value shares its table, putting one number in place
// of another there, or adding an entry for a number under a missing key,
// is all the general store does. Anything else takes the general way.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/records.h"

namespace tevo::lowered {

namespace {

// The value a name holds, read where reading it runs nothing: a local in
// its slot, a captured name in its cell, a free name where it was found
// before; null elsewhere.
[[gnu::always_inline]] inline const Value* held_at_hand(const Expr& name, Frame& frame) {
    if (name.op == Op::Local)
        return frame.slots ? &frame.slots[name.slot] : nullptr;
    const Binding* binding =
        name.op == Op::Cell ? cell_binding_of(name, frame) : free_binding_where_found(name, frame);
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
    if (key.op == Op::String) {
        text = ast::as<ast::StringLiteral>(key.source)->value;
        return true;
    }
    const Value* held = key.op == Op::Local && frame.slots ? &frame.slots[key.slot]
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
    update_number_in_place(*held, node.binary_op, right);
    return held;
}

// A number stored under `key` in a Dict such a name holds that no other
// value shares: in place of the number its entry holds, or in a new entry,
// found by one lookup either way; false where the general store is to
// (another value, a shared table, an entry holding no number).
[[gnu::always_inline]] inline bool number_put_at_hand(const Expr& name, std::string_view key,
                                                      const Value& number, Frame& frame) {
    DictBuffer* buffer = dict_at_hand(name, frame);
    if (!buffer || buffer->strong_count() != 1)
        return false;
    auto [entry, added] = buffer->entries.try_emplace(key);
    if (added) {
        // What mutable_dict drops for a new key.
        buffer->sorted_keys.reset();
    } else if (!entry->second.is_number()) {
        return false;
    }
    new (&entry->second) Value(number);
    return true;
}

// `d{k} := number`, the number evaluated: the key, then the entry at hand
// or the general store under that key.
Result<Value> number_stored(const Expr& node, EvalRuntime& runtime, Frame& frame, Value right) {
    const Expr& entry = *node.first;
    std::string_view text;
    Value key;
    if (!key_at_hand(entry, frame, text)) {
        key = TRY(run(entry.second, runtime, frame));
        if (!key.is_string()) {
            KeyText computed = TRY(runtime.computed_dict_key(std::move(key)));
            return assign_entry_under(node, runtime, frame, computed, std::move(right));
        }
        text = key.text();
    }
    if (number_put_at_hand(*entry.first, text, right, frame))
        return right;
    if (key.is_string())
        return assign_entry_under(node, runtime, frame, KeyText::of(key), std::move(right));
    return assign_entry_given(node, runtime, frame, std::move(right));
}

// `d.get(k) op number` and `d.get(k, n) op number` (the node's `op`) on a
// Dict at hand, under a text that runs nothing, the numbers running nothing
// too: the entry's number, or the default's for a missing entry, taken
// with the number where nothing else would run; false where it is not.
// `entry`: the entry read, where it may be changed in place (no other
// value shares the table); null elsewhere.
[[gnu::always_inline]] inline bool got_running_nothing(const Expr& right, Frame& frame,
                                                       double& number, Value*& entry) {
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
    bool missing = found == buffer->entries.end();
    if (missing ? !with_default : !found->second.is_number())
        return false;
    number = runtime::arithmetic_number(right.binary_op,
                                        missing ? fallback : found->second.as_number(), operand);
    entry = missing || buffer->strong_count() != 1 ? nullptr : &found->second;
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
    Value* entry;
    if (got_running_nothing(*node.second, frame, number, entry))
        return number_stored(node, runtime, frame, Value::number(number));
    return assign_local_entry(node, runtime, frame);
}

// The same where the target reads as the get does, so that nothing runs
// between: the entry read is the one stored into.
Result<Value> assign_entry_from_own_get(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    double number;
    Value* entry;
    if (!got_running_nothing(*node.second, frame, number, entry))
        return assign_local_entry(node, runtime, frame);
    if (!entry)
        return number_stored(node, runtime, frame, Value::number(number));
    new (entry) Value(Value::number(number));
    return *entry;
}

} // namespace operations

} // namespace tevo::lowered
