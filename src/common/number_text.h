#pragma once

#include <string>
#include <string_view>

namespace tevo {

// The text form of a number everywhere a number becomes text: an integral
// value below 2^63 in magnitude as a plain integer ("3", negative zero "0");
// a larger integral value as its exact integer digits; any other value as
// the shortest decimal text that reads back to it, never with an exponent;
// "NaN", "inf" and "-inf".
std::string number_text(double value);
void append_number_text(std::string& out, double value);

// The nearest double to a decimal text that a reader has already checked:
// an optional sign, digits with an optional fraction (either part may be
// empty, not both), an optional exponent after "e" or "E". A value beyond
// the double range becomes an infinity, one too small zero, each with the
// text's sign.
double read_decimal_saturating(std::string_view text);

} // namespace tevo
