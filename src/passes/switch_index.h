#pragma once

// The switch index (pass 10): text keys, one per case value, that let the
// evaluator jump straight to the case a subject selects. The key texts are
// a contract with the evaluator, which forms the same keys for the subject;
// the key makers are public so that both sides share them.

#include "front/ast.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::optimizer {

// "f:" followed by the shortest decimal text that reads back to the
// number, never in exponent form ("1", "2.5", "-0", "inf", "-inf", "NaN").
std::string switch_number_key(double value);
std::string switch_string_key(std::string_view text);              // "s:{}"
std::string switch_boolean_key(bool value);                        // "b:true" / "b:false"
std::string switch_null_key();                                     // "n:"
std::string switch_integer_key(double value);                      // "i:{}", saturated to 64 bits
std::string switch_text_key(std::string_view operand_text);        // "q:{}"
std::string switch_folded_text_key(std::string_view operand_text); // "qi:{}", lower-cased

// Sets the switch's `index`, or clears it when the cases do not allow one.
// An index is built only where a key hit selects exactly the case that the
// comparisons would: every value must be compared by one and the same
// operator, strict equality ("≡"), "eq" or "eqi", and be a literal of a
// kind that operator keys (no not-a-number, which equals nothing); the
// default comparison "=" coerces too freely to be keyed.
void build_switch_index(Arena& arena, ast::SwitchStatement* statement);

} // namespace tevo::optimizer
