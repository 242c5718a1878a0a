#pragma once

// ASCII-only character tests and case changes, for texts whose syntax is
// ASCII (protocol keywords, record types, option names, escapes): letters
// beyond ASCII stay as written. Full case mapping is text_case.h.

#include <string>
#include <string_view>

namespace tevo::ascii {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char to_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = to_lower(c);
    return out;
}

inline std::string uppered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = to_upper(c);
    return out;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_digit_value(char c) {
    if (is_digit(c))
        return c - '0';
    char lower = to_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

constexpr bool is_hex_digit(char c) {
    return hex_digit_value(c) >= 0;
}

} // namespace tevo::ascii
