// The decimal text of prefixed integer literals ("0x", "0o", "0b").

#include "common/ascii.h"
#include "front/scanner.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tevo::lexing {

namespace {

using u128 = unsigned __int128;

int bits_per_digit(int base) {
    return base == 16 ? 4 : base == 8 ? 3 : 1;
}

std::string u128_decimal(u128 value) {
    if (value == 0)
        return "0";
    std::string out;
    while (value != 0) {
        out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The exact decimal digits of mantissa × 2^exponent.
std::string scaled_decimal(uint64_t mantissa, int exponent) {
    constexpr uint32_t kLimbBase = 1000000000;
    std::vector<uint32_t> limbs; // little-endian, base 10^9
    for (uint64_t m = mantissa; m != 0; m /= kLimbBase)
        limbs.push_back(static_cast<uint32_t>(m % kLimbBase));
    while (exponent > 0) {
        int step = std::min(exponent, 28); // keeps each product within 64 bits
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            uint64_t product = (static_cast<uint64_t>(limb) << step) + carry;
            limb = static_cast<uint32_t>(product % kLimbBase);
            carry = product / kLimbBase;
        }
        for (; carry != 0; carry /= kLimbBase)
            limbs.push_back(static_cast<uint32_t>(carry % kLimbBase));
        exponent -= step;
    }
    std::string out = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string limb = std::to_string(limbs[i]);
        out.append(9 - limb.size(), '0');
        out += limb;
    }
    return out;
}

// A value wider than 128 bits reads as the nearest double (ties to even),
// so that a huge literal means a huge number rather than nothing. One pass
// keeps the first 64 significant bits and whether any later bit is set.
std::string wide_integer_text(std::string_view digits, int base) {
    int width = bits_per_digit(base);
    uint64_t top = 0;
    int kept = 0;        // significant bits held in `top`
    int64_t total = 0;   // significant bits in the whole value
    bool sticky = false; // any set bit beyond the first 64
    for (char c : digits) {
        int value = ascii::hex_digit_value(c);
        for (int bit = width - 1; bit >= 0; --bit) {
            int b = (value >> bit) & 1;
            if (total == 0 && b == 0)
                continue;
            ++total;
            if (kept < 64) {
                top = (top << 1) | static_cast<uint64_t>(b);
                ++kept;
            } else {
                sticky |= b != 0;
            }
        }
    }
    // Here total > 128, so `top` is full: round its 64 bits to 53.
    uint64_t mantissa = top >> 11;
    uint64_t rest = top & 0x7FF;
    if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1))))
        ++mantissa;
    int64_t exponent = total - 53;
    if (mantissa == (uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++exponent;
    }
    if (exponent + 53 > 1024)
        return "1E999"; // the decimal text that reads as infinity
    return scaled_decimal(mantissa, static_cast<int>(exponent));
}

} // namespace

std::string prefixed_integer_text(std::string_view digits, int base) {
    constexpr u128 kMax = ~u128{0};
    u128 value = 0;
    for (char c : digits) {
        auto digit = static_cast<u128>(ascii::hex_digit_value(c));
        if (value > (kMax - digit) / static_cast<u128>(base))
            return wide_integer_text(digits, base);
        value = value * static_cast<u128>(base) + digit;
    }
    return u128_decimal(value);
}

} // namespace tevo::lexing
