#pragma once

#include <string>

namespace tevo {

// The text form of a number everywhere a number becomes text: an integral
// value below 2^63 in magnitude as a plain integer ("3", negative zero "0");
// a larger integral value as its exact integer digits; any other value as
// the shortest decimal text that reads back to it, never with an exponent;
// "NaN", "inf" and "-inf".
std::string number_text(double value);
void append_number_text(std::string& out, double value);

} // namespace tevo
