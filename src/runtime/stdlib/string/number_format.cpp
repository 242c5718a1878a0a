#include "runtime/stdlib/string/number_format.h"

#include "runtime/value/text_positions.h"

#include <charconv>
#include <cmath>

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
    if (append_special(out, value))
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
    char buffer[kIntegerDigits + 2 + kExactFractionDigits];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

} // namespace tevo::stdlib::string
