/*
 * Walks the text once from left to right against the literal grammar and converts it only when
 * every character is consumed, so a rejected text leaves `out` untouched.
 */
#include "front/number.h"

#include "common/number_text.h"

namespace tevo {

namespace {

// Returns `i` unchanged when no digit stands there, which is how the caller detects a missing
// digit run.
size_t skip_digits(std::string_view text, size_t i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

} // namespace

bool parse_number_literal(std::string_view text, double& out) {
    size_t i = skip_digits(text, 0);
    if (i == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        size_t fraction = skip_digits(text, i + 1);
        if (fraction == i + 1)
            return false;
        i = fraction;
    }
    if (i < text.size() && text[i] == 'E') {
        size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        size_t end = skip_digits(text, exponent);
        if (end == exponent)
            return false;
        i = end;
    }
    // Rejects leftovers: "1e5" stops at index 1, since only a capital "E" starts an exponent.
    if (i != text.size())
        return false;

    // Beyond the double range it saturates: infinity, or zero.
    out = read_decimal_saturating(text);
    return true;
}

} // namespace tevo
