#pragma once

// Reading a number out of a text as the value conversions do, for library
// modules that read their arguments the same way.

#include <string_view>

namespace tevo {

// The float syntax of text conversions: an optional sign, then "inf",
// "infinity" or "nan" in any case, or digits with an optional point and an
// optional exponent; no blanks. The value goes to `out` when given.
bool reads_as_float(std::string_view text, double* out);

} // namespace tevo
