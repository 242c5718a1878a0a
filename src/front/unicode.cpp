/*
 * Classifies characters for identifiers, answering for ASCII by plain comparisons and asking ICU's
 * property tables about the rest.
 */
#include "front/unicode.h"

#include <unicode/uchar.h>

namespace tevo::unicode {

namespace {

bool is_ascii_letter(char32_t c) {
    // Setting bit 0x20 turns "A" (0x41) into "a" (0x61), while "[" becomes "{", outside the range.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

} // namespace

bool is_identifier_start(char32_t c) {
    if (c < 0x80)
        return is_ascii_letter(c);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_identifier_continue(char32_t c) {
    if (c < 0x80)
        return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    // Catches digits that are not alphabetic, such as "²".
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
    }
}

} // namespace tevo::unicode
