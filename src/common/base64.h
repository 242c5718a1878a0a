#pragma once

// Base64 of RFC 4648: the standard alphabet with "=" padding, and the
// URL-safe alphabet without it.
//
// Decoding drops blank, tab, line feed, form feed and carriage return, then
// reads groups of four characters. "=" is padding only: it may stand in the
// last two places of a group, and one in the third place needs one in the
// fourth; a padded group may be followed by further groups. The URL-safe
// decoder also reads the standard alphabet, and pads a text whose length
// the padding can complete. Failures are thrown texts without a class
// prefix.

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::base64 {

enum class Alphabet : uint8_t { Standard, UrlSafe };

std::string encode_bytes(std::string_view bytes, Alphabet alphabet, bool padding);
Result<std::string> decode_text(std::string_view text, Alphabet alphabet);

} // namespace tevo::base64
