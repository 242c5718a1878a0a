#pragma once

// Exact decimals for BigNum: a GMP integer and a decimal scale, with just
// what the BigNum methods need: text in and out, exact arithmetic, the
// division rule, and exact conversion from and to 64-bit floats.
//
// GMP ends the process when it cannot allocate or a size overflows, so no
// value may grow without bound: every result whose canonical text would
// pass kMaxDigits digits is refused before the work that would build it,
// and every scale sum or difference is checked.

#include "common/result.h"

#include <cstdint>
#include <gmp.h>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::bignum {

inline constexpr int64_t kMaxDigits = 10'000'000;

// "BigNum result too large: more than 10000000 digits".
TevoCoreError too_large_error();

// coefficient × 10^−scale, always in its one normal form: the scale is
// never negative, and a positive scale keeps no trailing zero digit in
// the coefficient (zero is 0 at scale 0). So 2 and 2.00 are one value,
// and a value is an integer exactly when its scale is 0.
class Decimal {
public:
    Decimal() { mpz_init(m_coefficient); }
    explicit Decimal(long integer) { mpz_init_set_si(m_coefficient, integer); }
    Decimal(const Decimal& other) : m_scale(other.m_scale) {
        mpz_init_set(m_coefficient, other.m_coefficient);
    }
    Decimal(Decimal&& other) noexcept : Decimal(other.m_coefficient, other.m_scale) {}
    Decimal& operator=(Decimal other) noexcept {
        mpz_swap(m_coefficient, other.m_coefficient);
        m_scale = other.m_scale;
        return *this;
    }
    ~Decimal() { mpz_clear(m_coefficient); }

    // A value from a coefficient and a scale in any form; fails when its
    // canonical text would be too long. It takes the coefficient's digits
    // over (a scratch integer of the caller's, left holding any value).
    static Result<Decimal> normalised(mpz_ptr coefficient, int64_t scale);

    mpz_srcptr coefficient() const { return m_coefficient; }
    int64_t scale() const { return m_scale; }
    int sign() const { return mpz_sgn(m_coefficient); }
    bool is_zero() const { return sign() == 0; }
    bool is_integer() const { return m_scale == 0; }

    Decimal negated() const;
    Decimal magnitude() const;

private:
    // Takes a normal coefficient's limbs over as GMP's own C++ class moves
    // an integer: the integer is copied as it is, and `taken` set to a
    // fresh zero.
    Decimal(mpz_ptr taken, int64_t scale) noexcept : m_scale(scale) {
        *m_coefficient = *taken;
        mpz_init(taken);
    }

    mpz_t m_coefficient;
    int64_t m_scale = 0;
};

// ---- Text ----

// Decimal text: an optional sign, digits with at most one "." (and at
// least one digit), then an optional exponent of "e" or "E", an optional
// sign and digits; "_" may stand between two digits. Nothing when the
// text does not read; an error when the value would be too large.
Result<std::optional<Decimal>> read_decimal(std::string_view text);

// An integer in hexadecimal: an optional sign and digits of either case,
// "_" between two digits. Nothing when the text does not read.
Result<std::optional<Decimal>> read_hex_integer(std::string_view text);

// Plain notation, never an exponent: "-" for a negative value, the integer
// digits ("0" when there are none), and "." with the fraction's digits
// when there is a fraction ("0", "-12", "0.000001", "3.25").
Result<std::string> canonical_text(const Decimal& value);
// The two halves of canonical_text: the refusal of a value whose text
// would be too long, decided without writing it, and the writing of a
// text that check_text_length has let pass.
Result<void> check_text_length(const Decimal& value);
std::string write_canonical_text(const Decimal& value);

// The integer part (truncated toward zero) in lower-case hexadecimal:
// "0x0" for zero, else "0x{}" or "-0x{}".
std::string integer_part_hex(const Decimal& value);

// ---- Arithmetic ----

// −1, 0 or 1; exact, and never builds a number larger than the operands.
int compare(const Decimal& left, const Decimal& right);

Result<Decimal> add(const Decimal& left, const Decimal& right);
Result<Decimal> subtract(const Decimal& left, const Decimal& right);
Result<Decimal> multiply(const Decimal& left, const Decimal& right);

// The quotient to `significant_digits` significant digits, halves rounded
// away from zero, every digit of the integer quotient kept however many
// there are. The divisor is not zero.
Result<Decimal> divide(const Decimal& dividend, const Decimal& divisor, int significant_digits);

// The remainder of the quotient truncated toward zero: the sign of the
// dividend, a magnitude below the divisor's. The divisor is not zero.
Result<Decimal> remainder(const Decimal& dividend, const Decimal& divisor);

// An integer raised to a whole power (0 to the 0 is 1).
Result<Decimal> integer_power(const Decimal& base, uint64_t exponent);

// ---- Floats ----

// The exact value of a finite float (0.1 is
// 0.1000000000000000055511151231257827021181583404541015625); nothing for
// NaN and the infinities.
std::optional<Decimal> exact_decimal_of(double value);

// The nearest float; ±infinity beyond the range, by sign.
double nearest_double(const Decimal& value);

} // namespace tevo::stdlib::bignum
