// Exact arithmetic on decimals. Before each operation builds anything, a
// bound that the result's canonical text cannot stay under refuses it;
// what passes is bounded by the operands' sizes, and the result is
// checked exactly when it is written out.

#include "runtime/stdlib/bignum/decimal_detail.h"

#include <algorithm>
#include <cmath>

namespace tevo::stdlib::bignum {

using detail::Integer;
using detail::Wide;

namespace {

// Both coefficients at the larger of the two scales.
struct Aligned {
    Integer left;
    Integer right;
    int64_t scale;
};

void align(const Decimal& left, const Decimal& right, Aligned& out) {
    out.scale = std::max(left.scale(), right.scale());
    detail::multiply_by_power_of_ten(out.left, left.coefficient(),
                                     static_cast<uint64_t>(out.scale - left.scale()));
    detail::multiply_by_power_of_ten(out.right, right.coefficient(),
                                     static_cast<uint64_t>(out.scale - right.scale()));
}

using IntegerOperation = void (*)(mpz_ptr result, mpz_srcptr left, mpz_srcptr right);

// The operation on the two coefficients at the larger of the two scales,
// which it returns; coefficients at one scale already are used as they are.
int64_t on_aligned(mpz_ptr result, const Decimal& left, const Decimal& right,
                   IntegerOperation operation) {
    if (left.scale() == right.scale()) {
        operation(result, left.coefficient(), right.coefficient());
        return left.scale();
    }
    Aligned aligned;
    align(left, right, aligned);
    operation(result, aligned.left, aligned.right);
    return aligned.scale;
}

// The fewest digits the canonical text of left ± right can have; the
// right operand's sign is taken as `right_sign`.
Wide sum_text_digits_lower(const Decimal& left, const Decimal& right, int right_sign) {
    Wide left_lower = detail::integer_digits_lower(left);
    Wide right_lower = detail::integer_digits_lower(right);
    Wide integer_digits = 0;
    if (left.sign() == right_sign) {
        integer_digits = std::max(left_lower, right_lower);
    } else if (left_lower >= detail::integer_digits_upper(right) + 2) {
        integer_digits = left_lower - 1; // the smaller one cannot take more than one digit away
    } else if (right_lower >= detail::integer_digits_upper(left) + 2) {
        integer_digits = right_lower - 1;
    }
    // Of two different scales the larger one's last digit survives.
    Wide fraction_digits =
        left.scale() != right.scale() ? std::max(left.scale(), right.scale()) : 0;
    return std::max<Wide>(integer_digits, 1) + fraction_digits;
}

Result<Decimal> add_with_sign(const Decimal& left, const Decimal& right, bool subtracting) {
    int right_sign = subtracting ? -right.sign() : right.sign();
    if (right_sign == 0)
        return left;
    if (left.is_zero())
        return subtracting ? right.negated() : right;
    if (!detail::far_below_limit(left, right) &&
        detail::exceeds_limit(sum_text_digits_lower(left, right, right_sign)))
        return too_large_error();
    Integer sum;
    int64_t scale = on_aligned(sum, left, right, subtracting ? mpz_sub : mpz_add);
    return Decimal::normalised(sum, scale);
}

// The integer digits of a product are at least those of the factors
// together, less one.
bool product_exceeds_limit(const Decimal& left, const Decimal& right) {
    Wide integer_digits = detail::digits_lower(left.coefficient()) - left.scale() +
                          detail::digits_lower(right.coefficient()) - right.scale() - 1;
    return detail::exceeds_limit(integer_digits);
}

// floor(log10(A / B)) of the coefficients lies in [estimate − 2, estimate + 1].
Wide quotient_estimate(const Decimal& dividend, const Decimal& divisor) {
    return detail::digits_upper(dividend.coefficient()) -
           detail::digits_upper(divisor.coefficient());
}

// The quotient's integer digits, or the zeros after its point, follow
// from the estimate and the scales: what would pass the limit is refused
// before dividing.
bool quotient_exceeds_limit(const Decimal& dividend, const Decimal& divisor) {
    Wide estimate = quotient_estimate(dividend, divisor);
    Wide shift = static_cast<Wide>(divisor.scale()) - dividend.scale();
    Wide exponent_lower = estimate - 1 + shift;
    Wide exponent_upper = estimate + 2 + shift;
    return detail::exceeds_limit(exponent_lower) ||
           (exponent_upper <= 0 && detail::exceeds_limit(1 - exponent_upper));
}

} // namespace

int compare(const Decimal& left, const Decimal& right) {
    int left_sign = left.sign();
    int right_sign = right.sign();
    if (left_sign != right_sign)
        return left_sign < right_sign ? -1 : 1;
    if (left_sign == 0)
        return 0;
    // Magnitudes whose leading digits stand two places apart differ
    // without a look at the digits; closer ones align at a small cost.
    Wide left_exponent = detail::digits_upper(left.coefficient()) - left.scale();
    Wide right_exponent = detail::digits_upper(right.coefficient()) - right.scale();
    int magnitude;
    if (left_exponent > right_exponent + 1) {
        magnitude = 1;
    } else if (right_exponent > left_exponent + 1) {
        magnitude = -1;
    } else if (left.scale() == right.scale()) {
        magnitude = mpz_cmpabs(left.coefficient(), right.coefficient());
    } else {
        Aligned aligned;
        align(left, right, aligned);
        magnitude = mpz_cmpabs(aligned.left, aligned.right);
    }
    magnitude = magnitude > 0 ? 1 : (magnitude < 0 ? -1 : 0);
    return left_sign * magnitude;
}

Result<Decimal> add(const Decimal& left, const Decimal& right) {
    return add_with_sign(left, right, false);
}

Result<Decimal> subtract(const Decimal& left, const Decimal& right) {
    return add_with_sign(left, right, true);
}

Result<Decimal> multiply(const Decimal& left, const Decimal& right) {
    if (left.is_zero() || right.is_zero())
        return Decimal();
    if (!detail::far_below_limit(left, right) && product_exceeds_limit(left, right))
        return too_large_error();
    int64_t scale = TRY(detail::checked_scale(static_cast<Wide>(left.scale()) + right.scale()));
    Integer product;
    mpz_mul(product, left.coefficient(), right.coefficient());
    return Decimal::normalised(product, scale);
}

// The quotient of the coefficients A / B is formed as one division of
// A × 10^t by B, with t chosen so that the quotient has the digits the
// rule keeps: as many as `significant_digits`, or every digit of the
// integer quotient when that has more. t is first taken from GMP's digit
// counts, which may be one too many each, so it can be up to three too
// large: the surplus digits are then cut off and join the remainder.
Result<Decimal> divide(const Decimal& dividend, const Decimal& divisor, int significant_digits) {
    if (dividend.is_zero())
        return Decimal();
    if (!detail::far_below_limit(dividend, divisor) && quotient_exceeds_limit(dividend, divisor))
        return too_large_error();

    // A quotient without remainder is whole at once: no digit is appended,
    // none rounded, as the integer quotient of an integer division is.
    if (mpz_divisible_p(dividend.coefficient(), divisor.coefficient())) {
        Integer quotient;
        mpz_divexact(quotient, dividend.coefficient(), divisor.coefficient());
        Wide scale = static_cast<Wide>(dividend.scale()) - divisor.scale();
        return Decimal::normalised(quotient, TRY(detail::checked_scale(scale)));
    }

    Integer numerator(dividend.coefficient());
    Integer denominator(divisor.coefficient());
    mpz_abs(numerator, numerator);
    mpz_abs(denominator, denominator);
    Wide estimate = quotient_estimate(dividend, divisor);
    Wide first_try = std::max<Wide>(0, significant_digits + 1 - estimate);
    Integer quotient, rest;
    detail::multiply_by_power_of_ten(numerator, numerator, static_cast<uint64_t>(first_try));
    mpz_tdiv_qr(quotient, rest, numerator, denominator);

    Wide cut = 0;
    if (first_try > 0) {
        Wide surplus = detail::exact_digits(quotient) - significant_digits;
        cut = std::clamp<Wide>(surplus, 0, first_try);
    }
    // Whether the part cut off, with the remainder, is half the divisor's
    // unit or more: then the last kept digit goes up by one.
    bool round_up;
    if (cut > 0) {
        Integer power, dropped;
        mpz_ui_pow_ui(power, 10, static_cast<uint64_t>(cut));
        mpz_tdiv_qr(quotient, dropped, quotient, power);
        mpz_mul(dropped, dropped, denominator);
        mpz_add(dropped, dropped, rest);
        mpz_mul_2exp(dropped, dropped, 1);
        mpz_mul(power, power, denominator);
        round_up = mpz_cmp(dropped, power) >= 0;
    } else {
        mpz_mul_2exp(rest, rest, 1);
        round_up = mpz_cmp(rest, denominator) >= 0;
    }
    if (round_up)
        mpz_add_ui(quotient, quotient, 1);
    if (dividend.sign() != divisor.sign())
        mpz_neg(quotient, quotient);
    int64_t scale = TRY(detail::checked_scale(static_cast<Wide>(dividend.scale()) -
                                              divisor.scale() + first_try - cut));
    return Decimal::normalised(quotient, scale);
}

Result<Decimal> remainder(const Decimal& dividend, const Decimal& divisor) {
    if (dividend.is_zero())
        return Decimal();
    Integer rest;
    int64_t scale = on_aligned(rest, dividend, divisor, mpz_tdiv_r);
    return Decimal::normalised(rest, scale);
}

Result<Decimal> integer_power(const Decimal& base, uint64_t exponent) {
    if (exponent == 0)
        return Decimal(1);
    mpz_srcptr coefficient = base.coefficient();
    if (mpz_cmpabs_ui(coefficient, 1) <= 0) {
        // 0, 1 and −1 keep their size.
        bool flips = mpz_sgn(coefficient) < 0 && exponent % 2 == 0;
        return flips ? base.negated() : base;
    }
    // The power has floor(exponent × log10|base|) + 1 digits. The
    // logarithm comes from the leading bits, a hair low, so what is
    // refused here is surely too large; the rest is checked exactly.
    long binary_exponent = 0;
    double leading = std::fabs(mpz_get_d_2exp(&binary_exponent, coefficient));
    long double log10_base =
        (static_cast<long double>(binary_exponent) + std::log2(static_cast<long double>(leading))) *
        0.30102999566398119521L;
    long double digits = static_cast<long double>(exponent) * log10_base * (1 - 1e-15L);
    if (digits >= static_cast<long double>(kMaxDigits))
        return too_large_error();
    Integer power;
    mpz_pow_ui(power, coefficient, static_cast<unsigned long>(exponent));
    return Decimal::normalised(power, 0);
}

} // namespace tevo::stdlib::bignum
