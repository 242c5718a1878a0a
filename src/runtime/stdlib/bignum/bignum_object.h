#pragma once

// BigNum objects: how one is made from a decimal, how a method reads its
// state back, and how the other operand of a method becomes a decimal.
//
// A BigNum's state is a writable Dict of three entries, `value` and `text`
// (its canonical text, twice, one String written when first read) and
// `is_int`; it is copied into the object's fields and kept as its base
// value, which is all the methods read.

#include "runtime/stdlib/bignum/canonical_string.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::bignum {

// A BigNum of the value, with the flag as given / as the value is an
// integer. Fails only when the value's text would be too long.
Result<Value> make_bignum(Decimal value, bool is_int);
Result<Value> make_bignum_auto(Decimal value);

// A BigNum's state as its base Dict holds it now.
struct BigNumState {
    SharedDecimal value;
    Value text; // the `text` entry; Null when missing
    bool is_int = false;
};

// "BigNum internal state missing" unless the state is a Dict. A missing or
// unreadable value reads as zero; one too large to hold fails.
Result<BigNumState> read_state(const Value& state);

// The state's text as a String: the `text` entry when it is one, the
// shortest plain text of a Number, the rendering of anything else, and
// the value's canonical text when the entry is missing.
Result<Value> state_text(const BigNumState& state);

// The other operand: a BigNum object's `value` field, or any other value
// as a Number taken exactly ("cannot represent Number as BigNum" for NaN
// and the infinities).
Result<SharedDecimal> coerce_other(NativeRuntime& runtime, const Value& other);
// The operand of a method: its first argument coerced, zero without one.
Result<SharedDecimal> first_operand(NativeRuntime& runtime, const Positional& arguments);

// The text trimmed; with a ".", its trailing "0"s and then "."s removed
// ("2.500" gives "2.5", "3.000" gives "3", "100" stays).
std::string_view trim_decimal(std::string_view text);

} // namespace tevo::stdlib::bignum
