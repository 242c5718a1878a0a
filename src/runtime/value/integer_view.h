#pragma once

// The integer views of a Number that ranges, shifts, bitwise operators and
// the complement work on: truncation toward zero, saturating at the ends
// of the 64-bit range, NaN reading as 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace tevo::runtime {

inline int64_t int64_view(double n) {
    if (std::isnan(n))
        return 0;
    if (n >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (n <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n);
}

inline uint64_t uint64_view(double n) {
    if (std::isnan(n) || n <= 0)
        return 0;
    if (n >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(n);
}

} // namespace tevo::runtime
