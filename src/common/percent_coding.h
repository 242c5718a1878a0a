#pragma once

// Percent-encoding of URL text: which bytes pass unchanged is a table, so
// `escape` and the URI-template expander share one encoder.

#include <array>
#include <string>
#include <string_view>

namespace tevo::percent_coding {

// Bytes that pass an encoder unchanged.
using ByteSet = std::array<bool, 256>;

// ASCII letters and digits, "-", ".", "_" and "~".
extern const ByteSet kUnreserved;
// kUnreserved plus the reserved characters ":/?#[]@!$&'()*+,;=".
extern const ByteSet kUnreservedOrReserved;

// Appends the bytes, each byte outside `keep` as "%" and two upper-case
// hexadecimal digits.
void percent_encode_into(std::string& out, std::string_view bytes, const ByteSet& keep);

// True when bytes[at] is "%" followed by two hexadecimal digits.
bool is_percent_triplet(std::string_view bytes, size_t at);

// Each "%" and two hexadecimal digits becomes the byte they denote; every
// other byte stays. The bytes are then read as UTF-8, each invalid sequence
// becoming U+FFFD.
std::string percent_decode(std::string_view text);

} // namespace tevo::percent_coding
