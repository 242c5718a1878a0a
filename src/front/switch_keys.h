#pragma once

// The keys of a switch index (SwitchStatement::index). The optimiser keys
// each case value and the evaluator keys the subject with these same
// makers, so a key hit selects exactly the case the comparisons would.

#include <string>
#include <string_view>

namespace tevo::switch_keys {

// "f:" followed by the shortest decimal text that reads back to the
// number, never in exponent form ("1", "2.5", "-0", "inf", "-inf", "NaN").
std::string number_key(double value);
std::string string_key(std::string_view text);              // "s:{}"
std::string boolean_key(bool value);                        // "b:true" / "b:false"
std::string null_key();                                     // "n:"
std::string integer_key(double value);                      // "i:{}", saturated to 64 bits
std::string text_key(std::string_view operand_text);        // "q:{}"
std::string folded_text_key(std::string_view operand_text); // "qi:{}", lower-cased

} // namespace tevo::switch_keys
