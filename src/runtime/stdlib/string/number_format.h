#pragma once

// Number texts of the formatting directives, written with std::to_chars so
// that no locale can change them.

#include <cstdint>
#include <string>

namespace tevo::stdlib::string {

// Truncated toward zero and saturated to a signed 64-bit integer (NaN gives
// 0), in decimal.
void append_integer(std::string& out, double value);

// Exactly `precision` digits after the point (no point for 0), rounded from
// the exact binary value with ties to even; past the value's last exact
// digit the digits are zeros. "NaN", "inf" and "-inf" for the others.
void append_fixed(std::string& out, double value, uint64_t precision);

// The shortest plain decimal text that reads back to the value: its
// shortest significant digits (of those equally short, the closest), then
// zeros up to the decimal point, so 2^60 is 1152921504606847000; no
// exponent, no point for integral values, "-0" for negative zero.
void append_shortest_fixed(std::string& out, double value);

// An upper bound of the bytes append_fixed adds.
uint64_t fixed_length_bound(uint64_t precision);

} // namespace tevo::stdlib::string
