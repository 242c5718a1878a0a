/*
 * Encodes through the shared base64 encoder with padding turned off, and decodes with a lookup
 * table per alphabet that is built at compile time. The decoder gives nothing at all for malformed
 * text, never a partial result.
 */
#include "runtime/stdlib/secure/unpadded_base64.h"

#include <array>

namespace tevo::stdlib::secure {

namespace {

using Table = std::array<int8_t, 256>;

// Slots hold 0 to 63 for the alphabet's characters and -1 for the rest, "=" included, which is how
// the decoder spots them.
constexpr Table decoding_table(base64::Alphabet alphabet) {
    Table table{};
    for (int8_t& slot : table)
        slot = -1;
    int8_t value = 0;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    for (char c = 'a'; c <= 'z'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    for (char c = '0'; c <= '9'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    bool url_safe = alphabet == base64::Alphabet::UrlSafe;
    table[static_cast<unsigned char>(url_safe ? '-' : '+')] = 62;
    table[static_cast<unsigned char>(url_safe ? '_' : '/')] = 63;
    return table;
}

constexpr Table kStandard = decoding_table(base64::Alphabet::Standard);
constexpr Table kUrlSafe = decoding_table(base64::Alphabet::UrlSafe);

} // namespace

std::string base64_encode(std::string_view bytes, base64::Alphabet alphabet) {
    return base64::encode_bytes(bytes, alphabet, false);
}

std::optional<std::string> base64_decode(std::string_view text, base64::Alphabet alphabet) {
    const Table& table = alphabet == base64::Alphabet::UrlSafe ? kUrlSafe : kStandard;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int pending = 0;
    for (unsigned char c : text) {
        int8_t value = table[c];
        if (value < 0)
            return std::nullopt;
        // Older bits fall off the top harmlessly, as only the lowest pending bits are still
        // needed.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out += static_cast<char>((bits >> pending) & 0xFF);
        }
    }
    // "QQ" gives the byte 0x41 and leaves four zero bits; "QR" leaves 0001 and is refused, so one
    // byte string has one spelling.
    if ((bits & ((1u << pending) - 1)) != 0)
        return std::nullopt;
    return out;
}

} // namespace tevo::stdlib::secure
