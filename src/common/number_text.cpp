/*
 * Turns doubles into text and checked decimal text back into doubles, both through charconv.
 * Writing formats into a stack buffer and appends to the caller's string; the form that returns a
 * string wraps that. Reading parses the magnitude without its sign, and only when the parser
 * reports a result out of range does a helper decide between infinity and zero.
 */
#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tevo {

void append_number_text(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Tiny fractions need more: 5e-324 takes "0.", 323 zeros and a digit, 326 characters.
    char buffer[400]; // the exact digits of the largest double fit in 309
    std::to_chars_result result;
    if (value == std::trunc(value)) {
        // Casting 2^63 or more to int64_t is undefined, hence the strict bound. The cast also
        // drops the sign of negative zero.
        if (std::fabs(value) < 9223372036854775808.0)
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
        else
            result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    }
    out.append(buffer, result.ptr);
}

std::string number_text(double value) {
    std::string out;
    append_number_text(out, value);
    return out;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a text out of the double range lies above it rather than below:
// the place of its first significant digit relative to the decimal point,
// plus its exponent, is positive.
bool above_range(std::string_view text) {
    size_t i = 0;
    int64_t magnitude = 0;
    bool significant = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        significant = significant || text[i] != '0';
        magnitude += significant;
    }
    if (i < text.size() && text[i] == '.') {
        // Counts zeros after the point, and only when the integer part was all zeros:
        // "0.00123e400" gives -2, and -2 + 400 is positive, so it lies above.
        for (++i; i < text.size() && is_digit(text[i]) && !significant; ++i) {
            if (text[i] != '0')
                significant = true;
            else
                --magnitude;
        }
        while (i < text.size() && is_digit(text[i]))
            ++i;
    }
    int64_t exponent = 0;
    if (i + 1 < text.size()) {
        bool negative = text[i + 1] == '-';
        i += text[i + 1] == '+' || text[i + 1] == '-' ? 2 : 1;
        // The cap keeps a long exponent from overflowing: ten times 2^40 plus 9 still fits in
        // int64_t.
        for (; i < text.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

double read_decimal_saturating(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    // std::from_chars rejects a leading plus, so the sign comes off here and is applied at the
    // end, to saturated results too.
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On this error from_chars leaves the value untouched, so it must be chosen here.
    if (error == std::errc::result_out_of_range)
        value = above_range(text) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace tevo
