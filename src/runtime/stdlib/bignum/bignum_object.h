#pragma once

// BigNum objects: how one is made from a decimal, how a method reads its
// state back, and how the other operand of a method becomes a decimal.
//
// A BigNum's state is a writable Dict of three entries, `value` and `text`
// (its canonical text, twice, one String written when first read) and
// `is_int`; it is copied into the object's fields and kept as its base
// value, which is all the methods read. A BigNum this module made holds
// its decimal as well, and until its fields or base are asked for the
// methods read that instead (BigNumRecord).

#include "runtime/stdlib/bignum/canonical_string.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <optional>
#include <string_view>

namespace tevo::stdlib::bignum {

// A BigNum of the value, with the flag as given / as the value is an
// integer. Fails only when the value's text would be too long.
Result<Value> make_bignum(NativeRuntime& runtime, Decimal&& value, bool is_int);
Result<Value> make_bignum_auto(NativeRuntime& runtime, Decimal&& value);

// A decimal that a method reads: one that a value holds (a BigNum, or a
// text that carries its decimal), or one read from text or a Number and
// held here.
class ReadDecimal {
public:
    // Held by what outlives the read: a constant, or a value among the
    // method call's arguments, which nothing changes during the call.
    explicit ReadDecimal(const Decimal& lasting) : m_read(&lasting) {}
    // Held by a value kept here.
    ReadDecimal(Value holder, const Decimal& held) : m_holder(std::move(holder)), m_read(&held) {}
    explicit ReadDecimal(Decimal&& owned) : m_owned(std::move(owned)) {}

    const Decimal& operator*() const { return m_read ? *m_read : *m_owned; }
    const Decimal* operator->() const { return &**this; }

private:
    Value m_holder;
    const Decimal* m_read = nullptr;
    std::optional<Decimal> m_owned;
};

// A BigNum's state as it is now.
struct BigNumState {
    ReadDecimal value;
    Value text; // the `text` entry; Null when missing or not yet written
    bool is_int = false;
};

// The state of the method call's receiver: from the decimal it holds, or
// from its base value, "BigNum internal state missing" unless that is a
// Dict. A missing or unreadable value reads as zero; one too large to hold
// fails.
Result<BigNumState> read_state(const NativeCall& call);

// The state's text as a String: the `text` entry when it is one, the
// shortest plain text of a Number, the rendering of anything else, and
// the value's canonical text when the entry is missing.
Result<Value> state_text(const BigNumState& state);

// The other operand: a BigNum object's `value` field, or any other value
// as a Number taken exactly ("cannot represent Number as BigNum" for NaN
// and the infinities). It may borrow from `other`, one of the call's
// arguments.
Result<ReadDecimal> coerce_other(NativeRuntime& runtime, const Value& other);
// The operand of a method: its first argument coerced, zero without one.
Result<ReadDecimal> first_operand(NativeRuntime& runtime, const Positional& arguments);

// The text trimmed; with a ".", its trailing "0"s and then "."s removed
// ("2.500" gives "2.5", "3.000" gives "3", "100" stays).
std::string_view trim_decimal(std::string_view text);

} // namespace tevo::stdlib::bignum
