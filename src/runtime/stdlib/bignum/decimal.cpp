/*
 * Brings any coefficient and scale into the single normal form of a Decimal and refuses values
 * whose text would pass the digit limit. The arithmetic hands its raw results to `normalised`,
 * which either multiplies a negative scale away or strips trailing zeros against a positive one.
 * Both paths test size by lower bounds, so a refused value is surely too long.
 */
#include "runtime/stdlib/bignum/decimal_detail.h"

#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::bignum {

using detail::Integer;
using detail::Wide;

TevoCoreError too_large_error() {
    return TevoCoreError::runtime(
        fmt::format("BigNum result too large: more than {} digits", kMaxDigits));
}

namespace detail {

std::string integer_text(mpz_srcptr value, int base) {
    // Two extra bytes hold a "-" and the terminating null; the digit count may be one too high, so
    // the text is cut at its real end.
    std::string text(mpz_sizeinbase(value, base) + 2, '\0');
    mpz_get_str(text.data(), base, value);
    text.resize(std::strlen(text.c_str()));
    return text;
}

void multiply_by_power_of_ten(mpz_ptr target, mpz_srcptr value, uint64_t exponent) {
    if (exponent == 0) {
        mpz_set(target, value);
        return;
    }
    // The power has its own integer, so `target` may be `value` itself, as in `divide`.
    Integer power;
    mpz_ui_pow_ui(power, 10, exponent);
    mpz_mul(target, value, power);
}

Wide exact_digits(mpz_srcptr value) {
    Wide upper = digits_upper(value);
    if (upper == 1)
        return 1;
    Integer power;
    mpz_ui_pow_ui(power, 10, static_cast<uint64_t>(upper - 1));
    // A count of 3 for 99 is corrected here: 99 is below 10^2, so it has 2 digits.
    return mpz_cmpabs(value, power) < 0 ? upper - 1 : upper;
}

Result<int64_t> checked_scale(Wide scale) {
    if (scale > std::numeric_limits<int64_t>::max() || scale < std::numeric_limits<int64_t>::min())
        return too_large_error();
    return static_cast<int64_t>(scale);
}

} // namespace detail

namespace {

// Whether 10^count divides the value.
bool divisible_by_power_of_ten(mpz_srcptr value, uint64_t count) {
    // 10^count contains 2^count, so too few trailing zero bits rule it out before any power is
    // built.
    if (mpz_scan1(value, 0) < count)
        return false;
    Integer power;
    mpz_ui_pow_ui(power, 10, count);
    return mpz_divisible_p(value, power);
}

// Removes up to `most` trailing zero digits from a non-zero integer and
// says how many went: steps of doubling length, then of halving length,
// so a long run of zeros costs a few divisions, not one per digit.
uint64_t strip_trailing_zeros(mpz_ptr value, uint64_t most) {
    if (most == 0 || !mpz_divisible_ui_p(value, 10))
        return 0;
    uint64_t removed = 0;
    uint64_t step = 1;
    Integer power;
    // With five zeros, steps 1 and 2 remove three, step 4 fails, and the halving loop removes the
    // last two with step 2.
    while (removed + step <= most && divisible_by_power_of_ten(value, step)) {
        mpz_ui_pow_ui(power, 10, step);
        mpz_divexact(value, value, power);
        removed += step;
        step *= 2;
    }
    while (step > 1) {
        step /= 2;
        if (removed + step <= most && divisible_by_power_of_ten(value, step)) {
            mpz_ui_pow_ui(power, 10, step);
            mpz_divexact(value, value, power);
            removed += step;
        }
    }
    return removed;
}

} // namespace

Result<Decimal> Decimal::normalised(mpz_ptr coefficient, int64_t scale) {
    if (mpz_sgn(coefficient) == 0)
        return Decimal();
    if (scale < 0) {
        // Widened before negation, as the lowest int64_t has no positive counterpart.
        Wide shift = -static_cast<Wide>(scale);
        if (detail::exceeds_limit(detail::digits_lower(coefficient) + shift))
            return too_large_error();
        Decimal result;
        detail::multiply_by_power_of_ten(result.m_coefficient, coefficient,
                                         static_cast<uint64_t>(shift));
        return result;
    }
    // At most `scale` zeros go, so the scale stops at 0: 2500 at scale 3 becomes 25 at scale 1,
    // but at scale 1 it becomes 250 at scale 0.
    scale -= static_cast<int64_t>(strip_trailing_zeros(coefficient, scale));
    if (!detail::surely_within_limit(coefficient, scale) &&
        detail::exceeds_limit(detail::text_digits(detail::digits_lower(coefficient), scale)))
        return too_large_error();
    return Decimal(coefficient, scale);
}

Decimal Decimal::negated() const {
    Decimal result(*this);
    mpz_neg(result.m_coefficient, result.m_coefficient);
    return result;
}

Decimal Decimal::magnitude() const {
    Decimal result(*this);
    mpz_abs(result.m_coefficient, result.m_coefficient);
    return result;
}

} // namespace tevo::stdlib::bignum
