#include "front/number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tevo {

namespace {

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
    size_t integer_digits = i;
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
    if (i != text.size())
        return false;

    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity, or zero. Decide by
        // the decimal magnitude of the first significant digit.
        size_t first = text.find_first_not_of("0.");
        if (first == std::string_view::npos || text[first] == 'E') {
            out = 0;
            return true;
        }
        long magnitude = first < integer_digits ? static_cast<long>(integer_digits - first)
                                                : -static_cast<long>(first - integer_digits - 1);
        size_t e = text.find('E');
        if (e != std::string_view::npos) {
            long exponent = 0;
            std::string_view digits = text.substr(e + 1);
            bool negative = !digits.empty() && digits[0] == '-';
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
                digits.remove_prefix(1);
            auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
            if (parsed.ec == std::errc::result_out_of_range)
                exponent = std::numeric_limits<long>::max() / 2;
            magnitude += negative ? -exponent : exponent;
        }
        out = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return true;
    }
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace tevo
