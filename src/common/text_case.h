#pragma once

// Full Unicode case mapping without locale tailoring: one character may
// map to several ("ß" upper-cases to "SS"), so the result may be longer.
// Constant folding, the switch index and the runtime's "uc", "lc" and
// case-insensitive comparisons all map text through these two.

#include <string>
#include <string_view>

namespace tevo {

std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

} // namespace tevo
