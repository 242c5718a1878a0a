// Decimals from text and to text.

#include "common/ascii.h"
#include "runtime/stdlib/bignum/decimal_detail.h"

namespace tevo::stdlib::bignum {

using detail::Integer;
using detail::Wide;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of digits from `at`, where "_" may stand between two of
// them, appending each digit's character to `digits`; false when the run
// is empty or an "_" is not between digits.
template <typename IsDigit>
bool read_digit_run(std::string_view text, size_t& at, std::string& digits, IsDigit is_digit_char) {
    // The start index keeps a leading "_" out: the test for one needs a character of this run
    // before it.
    size_t start = at;
    while (at < text.size()) {
        char c = text[at];
        if (is_digit_char(c)) {
            digits.push_back(c);
        } else if (c == '_' && at > start && is_digit_char(text[at - 1]) && at + 1 < text.size() &&
                   is_digit_char(text[at + 1])) {
            // between two digits
        } else {
            // A misplaced "_" only ends the run: "1__2" gives "1", returns true and leaves `at` on
            // the first "_", so callers must compare `at` with the text's end to refuse it.
            break;
        }
        ++at;
    }
    return at > start;
}

// An optional sign at `at`: true for "-".
bool read_sign(std::string_view text, size_t& at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        return text[at++] == '-';
    // Without a sign `at` stays put; a "+" is stepped over and also gives false.
    return false;
}

// The exponent's digits as a number, saturated far beyond any scale that
// could pass the limit.
Wide exponent_value(std::string_view digits) {
    constexpr Wide kSaturated = Wide{1} << 100;
    Wide value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Clamping after every digit keeps the value below about ten times 2^100, however many
        // digits the exponent has.
        if (value > kSaturated)
            return kSaturated;
    }
    return value;
}

} // namespace

// Malformed text gives an empty optional, and only a well-formed number past the size limit gives
// an error, so callers can tell the two apart.
Result<std::optional<Decimal>> read_decimal(std::string_view text) {
    size_t at = 0;
    bool negative = read_sign(text, at);
    std::string digits;
    bool has_integer_digits = read_digit_run(text, at, digits, is_digit);
    size_t fraction_digits = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t before = digits.size();
        bool has_fraction = read_digit_run(text, at, digits, is_digit);
        fraction_digits = digits.size() - before;
        // "5." and ".5" are numbers, a lone "." is not.
        if (!has_integer_digits && !has_fraction)
            return std::optional<Decimal>();
    } else if (!has_integer_digits) {
        return std::optional<Decimal>();
    }
    Wide exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative_exponent = read_sign(text, at);
        std::string exponent_digits;
        if (!read_digit_run(text, at, exponent_digits, is_digit))
            return std::optional<Decimal>();
        exponent = exponent_value(exponent_digits);
        if (negative_exponent)
            exponent = -exponent;
    }
    // Anything left over refuses the whole text, including an "_" at which a digit run stopped.
    if (at != text.size())
        return std::optional<Decimal>();

    // Only the significant digits count: zeros before the first other
    // digit go, and zeros after the last become part of the scale.
    size_t first = digits.find_first_not_of('0');
    // Zero returns before the limit check, so "0e999999999" is plain zero whatever its exponent,
    // and "-0" loses its sign.
    if (first == std::string::npos)
        return std::optional<Decimal>(Decimal());
    size_t last = digits.find_last_not_of('0');
    Wide significant = static_cast<Wide>(last - first + 1);
    Wide trailing_zeros = static_cast<Wide>(digits.size() - 1 - last);
    // The value is the significant digits × 10^−scale. "12.500e1" collects "12500": 3 fraction
    // digits − 2 trailing zeros − exponent 1 gives scale 0, hence 125.
    Wide scale = static_cast<Wide>(fraction_digits) - trailing_zeros - exponent;
    // A negative scale means zeros to write after the digits: "1200" has 2 significant digits and
    // scale −2, so 4 digits of text.
    Wide text_digits = scale < 0 ? significant - scale : detail::text_digits(significant, scale);
    // Checked before any big number is built, since a few characters such as "1e999999999" can ask
    // for a huge one; the narrowing of the scale to 64 bits below relies on it too.
    if (detail::exceeds_limit(text_digits))
        return too_large_error();

    // Cutting the tail leaves `first` valid; the leading zeros are skipped by the pointer offset
    // instead.
    digits.erase(last + 1);
    Integer coefficient;
    mpz_set_str(coefficient, digits.c_str() + first, 10);
    if (negative)
        mpz_neg(coefficient, coefficient);
    return std::optional<Decimal>(
        TRY(Decimal::normalised(coefficient, static_cast<int64_t>(scale))));
}

// Takes an optional sign and hexadecimal digits with "_" between them, but no "0x": the run would
// stop at the "x" and the text be refused.
Result<std::optional<Decimal>> read_hex_integer(std::string_view text) {
    size_t at = 0;
    bool negative = read_sign(text, at);
    std::string digits;
    if (!read_digit_run(text, at, digits, ascii::is_hex_digit) || at != text.size())
        return std::optional<Decimal>();
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return std::optional<Decimal>(Decimal());
    // Each hexadecimal digit past the first adds more than 1.2 decimal ones.
    Wide significant = static_cast<Wide>(digits.size() - first);
    // The estimate stays below the true length, so it refuses no number that would fit: 11 digits
    // give 10 × 12 / 10 = 12, while the smallest such number, 16^10, has 13 decimal digits.
    if (detail::exceeds_limit((significant - 1) * 12 / 10))
        return too_large_error();
    Integer coefficient;
    mpz_set_str(coefficient, digits.c_str() + first, 16);
    if (negative)
        mpz_neg(coefficient, coefficient);
    return std::optional<Decimal>(TRY(Decimal::normalised(coefficient, 0)));
}

Result<void> check_text_length(const Decimal& value) {
    mpz_srcptr coefficient = value.coefficient();
    Wide scale = value.scale();
    if (value.is_zero() || detail::surely_within_limit(coefficient, scale))
        return {};
    // The upper bound is tried first, and the exact digits are counted only when it passes the
    // limit, as the bound alone may overshoot.
    if (detail::exceeds_limit(detail::text_digits(detail::digits_upper(coefficient), scale)) &&
        detail::exceeds_limit(detail::text_digits(detail::exact_digits(coefficient), scale)))
        return too_large_error();
    return {};
}

Result<std::string> canonical_text(const Decimal& value) {
    TRY(check_text_length(value));
    return write_canonical_text(value);
}

// Does not check the length itself; canonical_text does so before calling it.
std::string write_canonical_text(const Decimal& value) {
    if (value.is_zero())
        return std::string("0");
    mpz_srcptr coefficient = value.coefficient();
    Wide scale = value.scale();
    // One conversion, written straight into the result.
    std::string text = detail::integer_text(coefficient, 10);
    size_t sign = value.sign() < 0 ? 1 : 0;
    size_t digits = text.size() - sign;
    if (scale == 0)
        return text;
    auto fraction = static_cast<size_t>(scale);
    // With −12345 and scale 2 the point goes in two characters from the end, giving "-123.45";
    // counting from the end makes the sign irrelevant.
    if (digits > fraction) {
        text.insert(text.size() - fraction, 1, '.');
        return text;
    }
    std::string padded;
    padded.reserve(sign + 2 + fraction);
    padded.append(sign, '-');
    padded += "0.";
    // With −5 and scale 3 this adds 3 − 1 = 2 zeros, for "-0.005"; the text is then appended from
    // past its own minus, already written.
    padded.append(fraction - digits, '0');
    padded.append(text, sign);
    return padded;
}

std::string integer_part_hex(const Decimal& value) {
    Integer whole;
    if (value.scale() == 0) {
        mpz_set(whole, value.coefficient());
    } else {
        Integer power;
        mpz_ui_pow_ui(power, 10, static_cast<uint64_t>(value.scale()));
        // Truncates toward zero, so −2.5 becomes "-0x2".
        mpz_tdiv_q(whole, value.coefficient(), power);
    }
    // Tested after the division, so −0.5 gives "0x0" without a minus.
    if (mpz_sgn(whole.get()) == 0)
        return "0x0";
    bool negative = mpz_sgn(whole.get()) < 0;
    // The minus has to stand before the "0x", so the digits are written from the absolute value.
    mpz_abs(whole, whole);
    return (negative ? "-0x" : "0x") + detail::integer_text(whole, 16);
}

} // namespace tevo::stdlib::bignum
