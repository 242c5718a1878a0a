#pragma once

#include <string>
#include <string_view>

namespace tevo::passes {

// The full Unicode case mappings (one character may map to several, as
// "ß" to "SS"), independent of any locale. Folding and the switch index
// must agree with the runtime's "uc", "lc" and case-insensitive
// comparisons, which map text the same way.
std::string full_upper(std::string_view text);
std::string full_lower(std::string_view text);

// The number of Unicode scalar values in well-formed UTF-8 text.
size_t count_scalar_values(std::string_view text);

} // namespace tevo::passes
