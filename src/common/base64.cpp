/*
 * Converts bytes to Base64 text and back. Encoding packs three bytes into a 24-bit group and cuts
 * it into four six-bit digits, with a shorter last group for one or two leftover bytes. Decoding
 * first drops the blanks, then settles the length, and only then looks up characters, so a text
 * with both faults reports its length.
 */
#include "common/base64.h"

#include <array>

namespace tevo::base64 {

namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The mark sits just above the digit values 0 to 63, so one comparison with kPad rejects both
// padding and invalid characters.
constexpr uint8_t kPad = 64;
constexpr uint8_t kInvalid = 255;

using DecodeTable = std::array<uint8_t, 256>;

// The six-bit value of each byte; the URL-safe table reads both alphabets.
constexpr DecodeTable decode_table(Alphabet alphabet) {
    DecodeTable table{};
    table.fill(kInvalid);
    // The cast to unsigned char matters wherever a table is indexed: a plain char may be signed,
    // and a byte above 127 would become a negative index.
    for (size_t value = 0; value < kStandard.size(); ++value)
        table[static_cast<unsigned char>(kStandard[value])] = static_cast<uint8_t>(value);
    if (alphabet == Alphabet::UrlSafe) {
        table['-'] = 62;
        table['_'] = 63;
    }
    table['='] = kPad;
    return table;
}

constexpr DecodeTable kStandardTable = decode_table(Alphabet::Standard);
constexpr DecodeTable kUrlSafeTable = decode_table(Alphabet::UrlSafe);

bool is_skipped_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

TevoCoreError invalid_character() {
    return TevoCoreError::thrown("invalid base64 character");
}

TevoCoreError invalid_length() {
    return TevoCoreError::thrown("invalid base64 length");
}

} // namespace

std::string encode_bytes(std::string_view bytes, Alphabet alphabet, bool padding) {
    std::string_view digits = alphabet == Alphabet::Standard ? kStandard : kUrlSafe;
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve 8 characters, which is also enough when no
    // padding is written.
    text.reserve((bytes.size() + 2) / 3 * 4);
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // For "Man" the group is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        text += digits[group >> 18];
        text += digits[(group >> 12) & 63];
        text += digits[(group >> 6) & 63];
        text += digits[group & 63];
    }
    size_t left = bytes.size() - i;
    if (left == 0)
        return text;
    // Leftover bytes keep their high positions and the missing bits are zero. "M" gives 19 and 16,
    // so "TQ", and then "==" when padding is wanted.
    uint32_t group = (byte(i) << 16) | (left == 2 ? byte(i + 1) << 8 : 0);
    text += digits[group >> 18];
    text += digits[(group >> 12) & 63];
    if (left == 2)
        text += digits[(group >> 6) & 63];
    if (padding)
        text.append(3 - left, '=');
    return text;
}

Result<std::string> decode_text(std::string_view text, Alphabet alphabet) {
    std::string kept;
    kept.reserve(text.size() + 3);
    for (char c : text)
        if (!is_skipped_blank(c))
            kept += c;
    if (alphabet == Alphabet::UrlSafe) {
        // Padding completes a group of two or three characters, not of one.
        if (kept.size() % 4 == 1)
            return invalid_length();
        // The outer remainder makes a complete text gain nothing instead of four signs; a
        // remainder of 2 gains two and a remainder of 3 gains one.
        kept.append((4 - kept.size() % 4) % 4, '=');
    }
    if (kept.size() % 4 != 0)
        return invalid_length();

    const DecodeTable& table = alphabet == Alphabet::Standard ? kStandardTable : kUrlSafeTable;
    std::string bytes;
    bytes.reserve(kept.size() / 4 * 3);
    for (size_t i = 0; i < kept.size(); i += 4) {
        uint8_t s[4];
        for (size_t k = 0; k < 4; ++k)
            s[k] = table[static_cast<unsigned char>(kept[i + k])];
        // One byte needs two digits, so the first two places must hold real ones. "TQ=u" is
        // refused because a digit follows padding.
        if (s[0] >= kPad || s[1] >= kPad || s[2] == kInvalid || s[3] == kInvalid ||
            (s[2] == kPad && s[3] != kPad))
            return invalid_character();
        // The first byte is six bits of s[0] and the top two of s[1]: for "TQ==" that is 76 | 1 =
        // 77, "M". Each further byte is written only if its own character is not padding.
        bytes += static_cast<char>((s[0] << 2) | (s[1] >> 4));
        if (s[2] != kPad)
            bytes += static_cast<char>(((s[1] & 15) << 4) | (s[2] >> 2));
        if (s[3] != kPad)
            bytes += static_cast<char>(((s[2] & 3) << 6) | s[3]);
    }
    return bytes;
}

} // namespace tevo::base64
