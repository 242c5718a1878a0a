/*
 * Measures text by decoding one scalar at a time and looking up its category and East Asian width
 * in ICU. The line editor lays out its drawing with the same `decode_at` and `character_width`, so
 * its cursor arithmetic agrees with the widths measured here.
 */
#include "runtime/stdlib/tui/display_width.h"

#include "common/utf8.h"

#include <unicode/uchar.h>

namespace tevo::stdlib::tui {

int character_width(char32_t c) {
    if (c < 0x20 || c == 0x7f)
        return 2;
    if (c < 0x7f)
        return 1;
    // The soft hyphen is a format character to ICU, so without this early return it would count as
    // no column.
    if (c == 0x00ad)
        return 1;
    int8_t category = u_charType(static_cast<UChar32>(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR || category == U_CONTROL_CHAR || (c >= 0x1160 && c <= 0x11ff))
        return 0;
    int east_asian = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
}

char32_t decode_at(std::string_view text, size_t& at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // A lead byte that promises more bytes than remain consumes the rest of the text, which keeps
    // the loop below within bounds.
    if (at + length > text.size()) {
        at = text.size();
        return utf8::kReplacementCharacter;
    }
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1f
                 : length == 3 ? lead & 0x0f
                               : lead & 0x07;
    for (size_t i = 1; i < length; ++i)
        c = (c << 6) | (byte(at + i) & 0x3f);
    at += length;
    return c;
}

size_t display_width(std::string_view text) {
    size_t width = 0;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            at += 2;
            // The first byte from 0x40 to 0x7e ends a sequence, such as the "m" of ESC "[31m".
            while (at < text.size() && !(text[at] >= 0x40 && text[at] <= 0x7e))
                ++at;
            at += at < text.size();
            continue;
        }
        width += static_cast<size_t>(character_width(decode_at(text, at)));
    }
    return width;
}

} // namespace tevo::stdlib::tui
