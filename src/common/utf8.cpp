/*
 * Decodes, checks and encodes UTF-8. decode_lossy and find_fault walk the text through
 * decode_next, which moves the shared index forward on failure as well, so their loops end on any
 * input. find_fault first skips ASCII runs and two-byte sequences and decodes only what remains;
 * is_valid is the same search with the place of the fault dropped.
 */
#include "common/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>

namespace tevo::utf8 {

// Needs `i` below text.size(), as the lead byte is read without a check.
bool decode_next(std::string_view text, size_t& i, char32_t& out) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF; stray
        // continuation bytes land here too. One byte is consumed.
        ++i;
        return false;
    }
    size_t k = 1;
    for (; k < length; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
            break;
        value = (value << 6) | (byte(i + k) & 0x3F);
        // Reject overlong and out-of-range forms as soon as the second byte tells.
        if (k == 1 &&
            ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) > 0x9F) ||
             (lead == 0xF0 && byte(i + 1) < 0x90) || (lead == 0xF4 && byte(i + 1) > 0x8F))) {
            // Leaves k at 1, so only the lead is consumed: E0 80 80 gives three faults of one byte
            // each, the second and third from the stray 80s.
            break;
        }
    }
    if (k < length) {
        i += k == 0 ? 1 : k;
        return false;
    }
    i += length;
    out = value;
    return value >= minimum;
}

namespace {

// The length a lead byte announces; 0 for a byte that leads nothing.
size_t sequence_length(char lead_char) {
    unsigned char lead = static_cast<unsigned char>(lead_char);
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        append(out, c);
    return out;
}

std::u32string decode_lossy(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        out.push_back(decode_next(text, i, c) ? c : kReplacementCharacter);
    }
    return out;
}

bool is_valid(std::string_view text) {
    return !find_fault(text);
}

std::optional<Fault> find_fault(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        i += ascii_prefix(text.substr(i));
        if (i == text.size())
            break;
        // A two-byte sequence (accented Latin letters and the like) needs
        // no decoding to be known well formed.
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        size_t start = i;
        char32_t c;
        // Incomplete takes both tests: E2 82 at the end consumes 2 of the 3 bytes announced and is
        // incomplete, while a lone 80 at the end announces 0 and is invalid.
        if (!decode_next(text, i, c))
            return Fault{start, i - start,
                         i >= text.size() && i - start < sequence_length(text[start])};
    }
    return std::nullopt;
}

std::string describe(const Fault& fault) {
    if (fault.incomplete)
        return fmt::format("incomplete utf-8 byte sequence from index {}", fault.index);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault.length,
                       fault.index);
}

} // namespace tevo::utf8
