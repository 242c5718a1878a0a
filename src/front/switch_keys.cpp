/*
 * Builds a text key from a switch operand, with a prefix per kind of comparison, so that a number,
 * a string and a boolean that print alike still get different keys: the number 1 gives "f:1" and
 * the string 1 gives "s:1". The makers are pure functions that share no state.
 */
#include "front/switch_keys.h"

#include "common/text_case.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::switch_keys {

std::string number_key(double value) {
    std::string key = "f:";
    if (std::isnan(value))
        return key + "NaN";
    if (std::isinf(value))
        return key + (value < 0 ? "-inf" : "inf");
    if (value == 0)
        return key + (std::signbit(value) ? "-0" : "0");
    // Fixed form spells out the exponent as zeros, so a tiny double such as
    // -2.2250738585072014e-308 takes 327 characters; the buffer must hold that.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    key.append(buffer, result.ptr);
    return key;
}

std::string string_key(std::string_view text) {
    return fmt::format("s:{}", text);
}
std::string boolean_key(bool value) {
    return value ? "b:true" : "b:false";
}
std::string null_key() {
    return "n:";
}

std::string integer_key(double value) {
    // The range tests come before the cast because converting NaN or an out-of-range double is
    // undefined. The upper literal rounds to 2^63, itself out of range, hence ">=". 2.9 truncates
    // to "i:2".
    int64_t integer = std::isnan(value)                 ? 0
                      : value >= 9223372036854775807.0  ? std::numeric_limits<int64_t>::max()
                      : value <= -9223372036854775808.0 ? std::numeric_limits<int64_t>::min()
                                                        : static_cast<int64_t>(value);
    return fmt::format("i:{}", integer);
}

std::string text_key(std::string_view operand_text) {
    return fmt::format("q:{}", operand_text);
}
std::string folded_text_key(std::string_view operand_text) {
    return fmt::format("qi:{}", lower_case(operand_text));
}

} // namespace tevo::switch_keys
