/*
 * Encodes bytes as percent triplets according to a lookup table, and decodes triplets back into
 * UTF-8 text. The tables come from a constexpr function, and the decoder recognises a triplet with
 * the same test that callers can use.
 */
#include "common/percent_coding.h"

#include "common/ascii.h"
#include "common/utf8.h"

namespace tevo::percent_coding {

namespace {

constexpr ByteSet byte_set(std::string_view extra) {
    ByteSet set{};
    for (int c = 0; c < 256; ++c)
        set[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Plain char may be signed, so a byte from 0x80 up would otherwise give a negative index.
    for (char c : extra)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

} // namespace

const ByteSet kUnreserved = byte_set("-._~");
const ByteSet kUnreservedOrReserved = byte_set("-._~:/?#[]@!$&'()*+,;=");

void percent_encode_into(std::string& out, std::string_view bytes, const ByteSet& keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (keep[byte]) {
            out.push_back(c);
        } else {
            // The high half comes first: byte 0xE9 becomes "%E9".
            char triplet[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(triplet, 3);
        }
    }
}

bool is_percent_triplet(std::string_view bytes, size_t at) {
    // The length test comes first, so a "%" at the very end is not read past.
    return at + 2 < bytes.size() && bytes[at] == '%' &&
           ascii::hex_digit_value(bytes[at + 1]) >= 0 && ascii::hex_digit_value(bytes[at + 2]) >= 0;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_percent_triplet(text, i)) {
            bytes.push_back(static_cast<char>(ascii::hex_digit_value(text[i + 1]) * 16 +
                                              ascii::hex_digit_value(text[i + 2])));
            // Decoded bytes are not scanned again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    // Checked only once all bytes are joined, as one character may span several triplets.
    if (utf8::is_valid(bytes))
        return bytes;
    return utf8::encode(utf8::decode_lossy(bytes));
}

} // namespace tevo::percent_coding
