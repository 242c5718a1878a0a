/*
 * Tests text against the identifier rule by plain ASCII ranges, so the locale plays no part.
 */
#include "runtime/stdlib/marshal/envelope.h"

namespace tevo::stdlib::marshal {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool is_identifier(std::string_view text) {
    // Emptiness is tested first, since text[0] needs a character.
    if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_'))
        return false;
    for (char c : text.substr(1))
        if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

} // namespace tevo::stdlib::marshal
