// The twelve radix conversions of Math: the text form of the argument read
// as an unsigned 128-bit integer in one radix, written in another, with a
// leading "-" carried over.

#include "runtime/stdlib/math/math_library.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tevo::stdlib::math {

namespace {

using Unsigned = unsigned __int128;

std::string_view radix_prefix(int radix) {
    switch (radix) {
    case 2: return "0b";
    case 8: return "0o";
    case 16: return "0x";
    default: return {};
    }
}

// The prefix of the radix in either case, when the text starts with it.
bool starts_with_prefix(std::string_view text, int radix) {
    std::string_view prefix = radix_prefix(radix);
    return !prefix.empty() && text.size() >= 2 && text[0] == '0' &&
           (text[1] == prefix[1] || text[1] == prefix[1] - 'a' + 'A');
}

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// An optional "+" and one digit or more below the radix; nothing when
// the value passes 2^128 − 1.
std::optional<Unsigned> read_unsigned(std::string_view text, int radix) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    constexpr Unsigned kMax = ~Unsigned{0};
    Unsigned value = 0;
    for (char c : text) {
        int digit = digit_value(c);
        if (digit >= radix ||
            value > (kMax - static_cast<Unsigned>(digit)) / static_cast<unsigned>(radix))
            return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    }
    return value;
}

std::string write_unsigned(Unsigned value, int radix) {
    std::string digits;
    do {
        digits.push_back(
            "0123456789abcdef"[static_cast<int>(value % static_cast<unsigned>(radix))]);
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

Result<Value> convert_radix(NativeCall& call, int from, int to) {
    TRY(expect_count("radix conversion", call.positional().size(), 1));
    std::string text = TRY(call.runtime.render_value(call.positional()[0]));
    std::string_view rest = text;
    bool negative = rest.starts_with('-');
    if (negative)
        rest.remove_prefix(1);
    if (starts_with_prefix(rest, from))
        rest.remove_prefix(2);
    std::optional<Unsigned> value = read_unsigned(rest, from);
    if (!value)
        return TevoCoreError::runtime(fmt::format("invalid base-{} number '{}'", from, text));
    std::string result = negative ? "-" : "";
    result += write_unsigned(*value, to);
    return Value::string(std::move(result));
}

} // namespace tevo::stdlib::math
