#pragma once

// Reading texts as the value conversions do, for library modules that
// read numbers and trimmed texts out of their arguments the same way.

#include <string_view>

namespace tevo {

// The text without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view text);

// The float syntax of text conversions: an optional sign, then "inf",
// "infinity" or "nan" in any case, or digits with an optional point and an
// optional exponent; no blanks. The value goes to `out` when given.
bool reads_as_float(std::string_view text, double* out);

} // namespace tevo
