// Exact conversion between decimals and 64-bit floats.

#include "common/number_text.h"
#include "runtime/stdlib/bignum/decimal_detail.h"

#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::bignum {

using detail::Integer;

std::optional<Decimal> exact_decimal_of(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        return Decimal();
    // value = ±mantissa × 2^exponent with an odd mantissa.
    auto bits = std::bit_cast<uint64_t>(value);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    int exponent;
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;

    Integer coefficient;
    mpz_import(coefficient, 1, 1, sizeof mantissa, 0, 0, &mantissa);
    int64_t scale = 0;
    if (exponent >= 0) {
        mpz_mul_2exp(coefficient, coefficient, static_cast<mp_bitcnt_t>(exponent));
    } else {
        // m × 2^−k = m × 5^k × 10^−k, and m × 5^k is odd: already normal.
        Integer power;
        mpz_ui_pow_ui(power, 5, static_cast<unsigned long>(-exponent));
        mpz_mul(coefficient, coefficient, power);
        scale = -exponent;
    }
    if (value < 0)
        mpz_neg(coefficient, coefficient);
    // At most 767 digits: never too large.
    Result<Decimal> result = Decimal::normalised(coefficient, scale);
    return result.release_value();
}

double nearest_double(const Decimal& value) {
    if (value.is_zero())
        return 0;
    mpz_srcptr coefficient = value.coefficient();
    // Both the coefficient and the power of ten are exact floats, and one
    // correctly rounded division gives the nearest float.
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mpz_sizeinbase(coefficient, 2) <= 53 && value.scale() < 23)
        return mpz_get_d(coefficient) / kExactPowers[value.scale()];

    // A value from 10^309 up is past the largest float, one below 10^−325
    // nearer to zero than to the smallest: the digit counts tell, without
    // writing out a text that may be millions of digits long.
    if (detail::digits_lower(coefficient) - value.scale() > 309)
        return value.sign() < 0 ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    if (detail::digits_upper(coefficient) - value.scale() <= -325)
        return value.sign() < 0 ? -0.0 : 0.0;
    std::string text = detail::integer_text(coefficient, 10);
    text += fmt::format("e-{}", value.scale());
    return read_decimal_saturating(text);
}

} // namespace tevo::stdlib::bignum
