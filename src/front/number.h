#pragma once

#include <string_view>

namespace tevo {

// Reads a number literal's text (digits, an optional "." and digits, an
// optional exponent "E" with an optional sign and digits) as the nearest
// double. Returns false when the text is not of that form.
bool parse_number_literal(std::string_view text, double& out);

} // namespace tevo
