#include "runtime/stdlib/string/number_format.h"

#include "runtime/value/text_positions.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace tevo::stdlib::string {

namespace {

// A double has at most 1074 digits after the point and 309 before it.
constexpr uint64_t kExactFractionDigits = 1100;
constexpr size_t kIntegerDigits = 310;

bool append_special(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// The digits of a non-negative integer below 2^53 with a point put before
// the last `precision` of them.
void append_scaled(std::string& out, double magnitude, uint64_t precision) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(magnitude));
    std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));
    if (precision == 0) {
        out += digits;
        return;
    }
    if (digits.size() <= precision) {
        out += "0.";
        out.append(precision - digits.size(), '0');
        out += digits;
        return;
    }
    out += digits.substr(0, digits.size() - precision);
    out += '.';
    out += digits.substr(digits.size() - precision);
}

// The common case, without the general algorithm: when value × 10^p is
// exact, rounding it to an integer (ties to even) rounds the value to p
// digits. False when that does not apply.
bool append_exact_fixed(std::string& out, double value, uint64_t precision) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    double magnitude = std::fabs(value);
    if (precision >= std::size(kPowers) || magnitude > 1e15 ||
        (magnitude != 0 && magnitude < 1e-200))
        return false;
    double scale = kPowers[precision];
    double scaled = magnitude * scale;
    if (std::fma(magnitude, scale, -scaled) != 0 || scaled >= 9007199254740992.0)
        return false;
    if (std::signbit(value))
        out += '-';
    append_scaled(out, std::nearbyint(scaled), precision);
    return true;
}

} // namespace

void append_integer(std::string& out, double value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, runtime::position_of(value));
    out.append(buffer, result.ptr);
}

uint64_t fixed_length_bound(uint64_t precision) {
    return kIntegerDigits + 2 + precision;
}

void append_fixed(std::string& out, double value, uint64_t precision) {
    if (append_special(out, value) || append_exact_fixed(out, value, precision))
        return;
    uint64_t exact = std::min(precision, kExactFractionDigits);
    char buffer[kIntegerDigits + 2 + kExactFractionDigits];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                static_cast<int>(exact));
    out.append(buffer, result.ptr);
    out.append(precision - exact, '0');
}

void append_shortest_fixed(std::string& out, double value) {
    if (append_special(out, value))
        return;
    // The shortest digits come from the scientific form: the plain one
    // would keep every exact digit of an integral value above 2^53, where
    // fewer digits and zeros read back just as well.
    char buffer[32];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    std::string digits(mantissa.substr(0, 1));
    if (mantissa.size() > 2)
        digits += mantissa.substr(2); // past the point after the first digit
    // How many of the digits stand before the decimal point.
    int point = exponent + 1;
    int length = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= length) {
        out += digits;
        out.append(static_cast<size_t>(point - length), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point));
    }
}

} // namespace tevo::stdlib::string
