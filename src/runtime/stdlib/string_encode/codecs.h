#pragma once

// Text to bytes and back in UTF-8, UTF-16, UTF-32 and ISO-8859-1. UTF-16
// and UTF-32 are written big-endian without a byte-order mark and read
// big-endian unless a mark at the start says otherwise. Failures are thrown
// texts without a class prefix.

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::string_encode {

enum class Codec : uint8_t { Utf8, Utf16, Utf32, Latin1 };

// The codec of an encoding name (ASCII letters in any case, nothing
// trimmed), else "Unsupported encoding: {}" with the name as given.
Result<Codec> codec_for(std::string_view name);

// The bytes of a UTF-8 text in the encoding.
Result<std::string> encode_text(std::string_view text, Codec codec);

// The UTF-8 text of bytes in the encoding.
Result<std::string> decode_bytes(std::string_view bytes, Codec codec);

} // namespace tevo::stdlib::string_encode
