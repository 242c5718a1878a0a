#pragma once

// Base64 without padding, as password-hash strings, tokens and PEM bodies
// use it. Decoding is strict: every character must be of the alphabet (no
// "=", no white space), and the bits left over after the last whole byte
// must be zero.

#include "common/base64.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

std::string base64_encode(std::string_view bytes, base64::Alphabet alphabet);
std::optional<std::string> base64_decode(std::string_view text, base64::Alphabet alphabet);

} // namespace tevo::stdlib::secure
