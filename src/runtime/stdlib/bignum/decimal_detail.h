#pragma once

// What the parts of the decimal layer share: a scratch integer, digit
// counts and their bounds, powers of ten. Sizes are counted in __int128 so
// that no estimate can overflow before it is compared with the limit.

#include "runtime/stdlib/bignum/decimal.h"

namespace tevo::stdlib::bignum::detail {

using Wide = __int128;

// A GMP integer with a lifetime.
class Integer {
public:
    Integer() { mpz_init(m_value); }
    explicit Integer(mpz_srcptr value) { mpz_init_set(m_value, value); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    ~Integer() { mpz_clear(m_value); }

    mpz_ptr get() { return m_value; }
    mpz_srcptr get() const { return m_value; }
    operator mpz_ptr() { return m_value; }
    operator mpz_srcptr() const { return m_value; }

private:
    mpz_t m_value;
};

// GMP's count of decimal digits of a non-zero integer: exact or one too
// many.
inline Wide digits_upper(mpz_srcptr value) {
    return static_cast<Wide>(mpz_sizeinbase(value, 10));
}
inline Wide digits_lower(mpz_srcptr value) {
    Wide upper = digits_upper(value);
    return upper > 1 ? upper - 1 : 1;
}

// The exact count, at the price of a power of ten as large as the value.
Wide exact_digits(mpz_srcptr value);

// The digits of the canonical text of a non-zero normal value whose
// coefficient has `digits` digits: the coefficient's own, or "0." and
// zeros before them.
inline Wide text_digits(Wide digits, Wide scale) {
    return digits > scale ? digits : scale + 1;
}

// Digits before the point of a normal value: at least and at most.
inline Wide integer_digits_lower(const Decimal& value) {
    Wide digits = digits_lower(value.coefficient()) - value.scale();
    return digits > 0 ? digits : 0;
}
inline Wide integer_digits_upper(const Decimal& value) {
    Wide digits = digits_upper(value.coefficient()) - value.scale();
    return digits > 0 ? digits : 0;
}

inline bool exceeds_limit(Wide digits) {
    return digits > kMaxDigits;
}

// A count of decimal digits no integer of the value's length in limbs
// reaches, read without counting its digits.
inline Wide digits_at_most(mpz_srcptr value) {
    constexpr Wide kDigitsPerLimb = GMP_NUMB_BITS * 30103 / 100000 + 1;
    return static_cast<Wide>(mpz_size(value)) * kDigitsPerLimb;
}

// Whether the value's digits and scale stay under a quarter of the limit
// each. No sum, difference, product or quotient of two such values
// reaches the limit, so the refusals before the work need not count their
// digits, which on numbers of a few limbs costs as much as the work.
inline bool far_below_limit(const Decimal& value) {
    return digits_at_most(value.coefficient()) < kMaxDigits / 4 && value.scale() < kMaxDigits / 4;
}
inline bool far_below_limit(const Decimal& left, const Decimal& right) {
    return far_below_limit(left) && far_below_limit(right);
}

// Whether the canonical text of a normal value with this coefficient and
// scale is surely within the limit, from the limb count alone.
inline bool surely_within_limit(mpz_srcptr coefficient, Wide scale) {
    return !exceeds_limit(text_digits(digits_at_most(coefficient), scale));
}

// The integer's digits in the base, after a "-" when it is negative.
std::string integer_text(mpz_srcptr value, int base);

// target = value × 10^exponent. The caller has bounded the exponent.
void multiply_by_power_of_ten(mpz_ptr target, mpz_srcptr value, uint64_t exponent);

// A scale that must fit the 64-bit scale of a Decimal.
Result<int64_t> checked_scale(Wide scale);

} // namespace tevo::stdlib::bignum::detail
