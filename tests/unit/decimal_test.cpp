// The decimal layer under BigNum against reference values: text in and
// out, the size limit at its edges, exact arithmetic, the division rule
// and exact float conversion.

#include "runtime/stdlib/bignum/decimal.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tevo::stdlib::bignum {
namespace {

// The helpers put "!" before an error's message, so expected refusals are written as "!" plus this
// text. A table row may hold it bare, and the loop that runs the table adds the mark.
constexpr std::string_view kTooLarge = "BigNum result too large: more than 10000000 digits";

// For operands the tests know to be valid. A text that does not read records a failure and gives a
// default Decimal, so the calling test goes on.
Decimal read(std::string_view text) {
    Result<std::optional<Decimal>> value = read_decimal(text);
    EXPECT_FALSE(value.is_error()) << text;
    EXPECT_TRUE(value.value().has_value()) << text;
    return value.value() ? *value.value() : Decimal();
}

// Folds success and failure into one string, so a single comparison checks either. The error may
// come from the operation that made the value or from writing it out, since canonical_text can
// fail too.
std::string text_of(const Result<Decimal>& value) {
    if (value.is_error())
        return "!" + std::string(value.error().message());
    Result<std::string> text = canonical_text(value.value());
    return text.is_error() ? "!" + std::string(text.error().message()) : text.release_value();
}

// Wraps the plain value so it takes the same path as a Result.
std::string text_of(const Decimal& value) {
    return text_of(Result<Decimal>(value));
}

// The canonical text of what a text reads as; "?" when it does not read.
std::string reread(std::string_view text) {
    // Two kinds of failure stay apart here: an error means a number past the size limit, an empty
    // optional means the text is not a number.
    Result<std::optional<Decimal>> value = read_decimal(text);
    if (value.is_error())
        return "!" + std::string(value.error().message());
    return value.value() ? text_of(*value.value()) : "?";
}

// The expected side is the canonical text, "?" for a text that does not read, or kTooLarge for a
// refused one. The hexadecimal tests use the same pair for their inputs or outputs.
struct TextCase {
    std::string_view text;
    std::string_view canonical;
};

TEST(DecimalText, ReadsDecimalTextIntoItsCanonicalForm) {
    // Underscores may stand only between digits: "1_2e1_0" is 12 times 10^10. A zero takes any
    // exponent, as its value stays 0. The limit counts the digits of the written-out number:
    // "15e9999999" has 2 + 9999999 = 10000001, one too many, and "1e-10000000" has as many with
    // its leading zero.
    const TextCase cases[] = {
        {"0", "0"},
        {"-0.000", "0"},
        {"12.500", "12.5"},
        {"+3.25", "3.25"},
        {"-12", "-12"},
        {"1e3", "1000"},
        {"1.5E+2", "150"},
        {"25e-1", "2.5"},
        {"1e-6", "0.000001"},
        {"0001_000.5_0", "1000.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1_2e1_0", "120000000000"},
        {"0e999999999999999999999", "0"},
        {"12345678901234567890123456789", "12345678901234567890123456789"},
        {"-0.00000000000000000000000000001", "-0.00000000000000000000000000001"},
        // what does not read
        {"", "?"},
        {"abc", "?"},
        {".", "?"},
        {"1.2.3", "?"},
        {"1__0", "?"},
        {"_1", "?"},
        {"1_", "?"},
        {"1_.5", "?"},
        {"1e", "?"},
        {"1e+", "?"},
        {"e5", "?"},
        {"+-1", "?"},
        {" 1", "?"},
        {"0x10", "?"},
        {"NaN", "?"},
        {"inf", "?"},
        {"1e_5", "?"},
        // the limit, decided from the text alone
        {"1e10000000", kTooLarge},
        {"1e-10000000", kTooLarge},
        {"1e999999999999", kTooLarge},
        {"1e-999999999999999999999999999999", kTooLarge},
        {"15e9999999", kTooLarge},
    };
    // The conditional yields a string_view, for a refusal one of a temporary string, which lives
    // until the comparison is done.
    for (const TextCase& c : cases)
        EXPECT_EQ(reread(c.text),
                  c.canonical.starts_with("BigNum") ? "!" + std::string(c.canonical) : c.canonical)
            << c.text;
}

// "0." and 9999998 zeros before the 1: ten million digits.
void expect_ten_millionth(const std::string& text) {
    // Two characters for "0.", 9999998 zeros and the 1 make 10000001: the point takes a place but
    // is not a digit.
    EXPECT_EQ(text.size(), 10'000'001u);
    // Prints ten characters on failure instead of ten million.
    EXPECT_TRUE(text.starts_with("0.000")) << text.substr(0, 10);
    EXPECT_EQ(text.back(), '1');
}

// Reaches the same longest fraction by two routes, from text and as the quotient 1 / 10^9999999,
// so both have to accept a result that lies exactly on the limit.
TEST(DecimalText, TheLongestTextsStillRead) {
    expect_ten_millionth(reread("1e-9999999"));
    expect_ten_millionth(text_of(divide(read("1"), read("1e9999999"), 100)));
}

// Integers of ten million digits and one more, too close to the limit
// for a bound from their length in limbs: their digits are counted.
TEST(DecimalText, IntegersAtTheLimitAreCountedExactly) {
    // A 1 and 9999999 zeros: exactly ten million digits, which still passes.
    Decimal longest = read("1e9999999");
    EXPECT_FALSE(check_text_length(longest).is_error());
    // 1e9999999 + 9e9999999 is 1e10000000, and the product below has the same size with a minus
    // sign: one digit over in both cases.
    EXPECT_EQ(text_of(add(longest, read("9e9999999"))), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(multiply(longest, read("-10"))), "!" + std::string(kTooLarge));
}

// Digits may be of either case, with a sign and single underscores between them, but a "0x" prefix
// or a fraction does not read. "+10" is 16 here, not 10.
TEST(DecimalText, ReadsHexadecimalIntegers) {
    const TextCase cases[] = {
        {"ff", "255"},
        {"FF_ff", "65535"},
        {"-1f", "-31"},
        {"+10", "16"},
        {"000", "0"},
        {"ffffffffffffffffffffffffffffffffff", "87112285931760246646623899502532662132735"},
        {"", "?"},
        {"_f", "?"},
        {"f_", "?"},
        {"g", "?"},
        {"0x1", "?"},
        {"1.5", "?"},
    };
    for (const TextCase& c : cases) {
        Result<std::optional<Decimal>> value = read_hex_integer(c.text);
        ASSERT_FALSE(value.is_error()) << c.text;
        EXPECT_EQ(value.value() ? text_of(*value.value()) : "?", c.canonical) << c.text;
    }
    // Nine million characters are fewer than the limit, but a hexadecimal digit is worth about
    // 1.204 decimal ones, so the value has some 10.8 million digits. The limit applies to the
    // decimal form, not to the input's length.
    std::string huge(9'000'000, 'f');
    Result<std::optional<Decimal>> value = read_hex_integer(huge);
    // Must stop the test on failure, because the next line reads the error.
    ASSERT_TRUE(value.is_error());
    EXPECT_EQ(value.error().message(), kTooLarge);
}

// The fraction is cut off towards zero, so -255.9 gives -0xff and not -0x100. When nothing is
// left, as with -0.5, the minus sign goes too.
TEST(DecimalText, HexadecimalOfTheIntegerPart) {
    const TextCase cases[] = {
        {"255", "0xff"}, {"-255.9", "-0xff"}, {"-0.5", "0x0"}, {"0", "0x0"}, {"4096.999", "0x1000"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(integer_part_hex(read(c.text)), c.canonical) << c.text;
}

// One pair of operands with the expected text of four operations on it, taken as left op right.
struct ArithmeticCase {
    std::string_view left;
    std::string_view right;
    std::string_view sum;
    std::string_view difference;
    std::string_view product;
    std::string_view remainder;
};

// The remainder follows a quotient cut towards zero and so has the sign of the left operand: -7
// mod 3 is -1, 7 mod -3 is 1. Rows such as 0.3 mod 0.1, which is 0 here, would leave nearly 0.1 in
// binary floats.
TEST(DecimalArithmetic, IsExact) {
    const ArithmeticCase cases[] = {
        {"0.1", "0.2", "0.3", "-0.1", "0.02", "0.1"},
        {"0.5", "0.5", "1", "0", "0.25", "0"},
        {"7", "3", "10", "4", "21", "1"},
        {"-7", "3", "-4", "-10", "-21", "-1"},
        {"7", "-3", "4", "10", "-21", "1"},
        {"5.5", "2", "7.5", "3.5", "11", "1.5"},
        {"0.3", "0.1", "0.4", "0.2", "0.03", "0"},
        {"1e30", "1e-30", "1000000000000000000000000000000.000000000000000000000000000001",
         "999999999999999999999999999999.999999999999999999999999999999", "1", "0"},
        {"0.125", "-8", "-7.875", "8.125", "-1", "0.125"},
    };
    for (const ArithmeticCase& c : cases) {
        Decimal left = read(c.left);
        Decimal right = read(c.right);
        EXPECT_EQ(text_of(add(left, right)), c.sum) << c.left << " + " << c.right;
        EXPECT_EQ(text_of(subtract(left, right)), c.difference) << c.left << " - " << c.right;
        EXPECT_EQ(text_of(multiply(left, right)), c.product) << c.left << " * " << c.right;
        EXPECT_EQ(text_of(remainder(left, right)), c.remainder) << c.left << " mod " << c.right;
    }
}

TEST(DecimalArithmetic, RefusesResultsPastTheLimitBeforeBuildingThem) {
    // Both operands fit the limit alone: 5000001 digits before the point, and 9999990 after it.
    // Written as one number, their sum needs nearly fifteen million, so add and subtract have to
    // refuse them.
    Decimal big = read("1e5000000");
    Decimal tiny = read("1e-9999990");
    EXPECT_EQ(text_of(multiply(big, read("1e5000001"))), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(multiply(tiny, tiny)), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(add(big, tiny)), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(subtract(tiny, big)), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(divide(big, tiny, 100)), "!" + std::string(kTooLarge));
    EXPECT_EQ(text_of(integer_power(read("10"), 10'000'000)), "!" + std::string(kTooLarge));
    // This power would have more than 10^18 digits, so the refusal has to come before it is
    // computed.
    EXPECT_EQ(text_of(integer_power(read("2"), std::numeric_limits<uint64_t>::max())),
              "!" + std::string(kTooLarge));
    // Equal tiny values cancel; the digits that are left are few.
    EXPECT_EQ(text_of(subtract(tiny, tiny)), "0");
    // Comparing builds no long result, so the pair whose sum is refused above still has an order.
    EXPECT_EQ(compare(big, tiny), 1);
}

// The pairs differ in scale or size, where looking at the digits alone would mislead: 0.000999 has
// the digits 999 against the 1 of 0.001, yet is the smaller.
TEST(DecimalArithmetic, ComparesWithoutRounding) {
    struct Case {
        std::string_view left;
        std::string_view right;
        int order;
    };
    const Case cases[] = {
        {"2", "2.00", 0},
        {"0.1", "0.10", 0},
        {"1", "2", -1},
        {"-1", "-2", 1},
        {"0", "-0.0001", 1},
        {"99.99", "100", -1},
        {"1e-9999999", "0", 1},
        {"1e-9999999", "1e-9999998", -1},
        {"123456789012345678901234567890", "123456789012345678901234567890.0000001", -1},
        {"-5e5000000", "3", -1},
        {"0.000999", "0.001", -1},
        {"10", "9.99999999999999999999", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(read(c.left), read(c.right)), c.order) << c.left << " <=> " << c.right;
        // Swapping the operands must turn the sign round, and leave 0 for equal values. The
        // results are compared with exactly -1, 0 and 1.
        EXPECT_EQ(compare(read(c.right), read(c.left)), -c.order) << c.right << " <=> " << c.left;
    }
}

// Repeats a text of several characters, which the string constructor cannot do. The division test
// takes 25 times "142857" for 150 digits.
std::string repeated(std::string_view part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// Rounding looks at the size and not the sign, so -2 / 3 has the digits of 2 / 3. Zeros before the
// first other digit do not count as significant: 1e-300 / 3 has 300 of them after the point and
// then a hundred threes.
TEST(DecimalDivision, KeepsAHundredSignificantDigitsRoundedHalfUp) {
    const std::string thirds(100, '3');
    // The digit after the hundredth is another 6, so the last kept one rounds up to 7.
    const std::string sixes = std::string(99, '6') + "7";
    const std::string nines(100, '9');
    struct Case {
        std::string dividend;
        std::string divisor;
        std::string quotient;
    };
    // Two rows sit on either side of a rounding. 1 / (1 + 10^-101) starts with 101 nines, so the
    // digit after the kept hundred is 9 and the carry runs up to 1. With 6 in place of the last 1
    // that digit is 4, and the hundred nines stay.
    const Case cases[] = {
        {"1", "4", "0.25"},
        {"1", "3", "0." + thirds},
        {"2", "3", "0." + sixes},
        {"-2", "3", "-0." + sixes},
        {"2", "-3", "-0." + sixes},
        {"6", "3", "2"},
        {"0", "7", "0"},
        {"1", "7",
         "0."
         "14285714285714285714285714285714285714285714285714285714285714285714285714285714285714285"
         "71428571429"},
        {"22", "7",
         "3."
         "14285714285714285714285714285714285714285714285714285714285714285714285714285714285714285"
         "7142857143"},
        {"123456789.987654321", "0.000333", "370741111074.037"},
        {"1", "0.00001", "100000"},
        // a carry that runs through every kept digit
        {nines + "5", "10", "1" + std::string(100, '0')},
        {"1", "1." + std::string(100, '0') + "1", "1"},
        {"-1", "1." + std::string(100, '0') + "6", "-0." + nines},
        // the digits of the coefficients' integer quotient all stay
        {"0." + nines + "49", "1", "0." + nines + "49"},
        // every digit of a long integer quotient stays, then one rounding
        {"1" + std::string(150, '0'), "7", repeated("142857", 25)},
        {"1e200", "0.1", "1" + std::string(201, '0')},
        {"1e-300", "3", "0." + std::string(300, '0') + thirds},
        // quotients without remainder, whatever their length and scales
        {"1219326311370217952261850327338667885944993141284499314128449931412844871208653"
         "36229233322374638011112635269",
         "987654321098765432109876543210987654321",
         "123456789012345678901234567890123456789012345678901234567890123456789"},
        {"3e150", "-3", "-1" + std::string(150, '0')},
        {"7.5", "-2.5", "-3"},
        {"0.0006", "0.02", "0.03"},
    };
    // A quotient that ends sooner is not padded to the hundred digits asked for: 1 / 4 stays 0.25.
    for (const Case& c : cases)
        EXPECT_EQ(text_of(divide(read(c.dividend), read(c.divisor), 100)), c.quotient)
            << c.dividend << " / " << c.divisor;
}

TEST(DecimalPower, IsExact) {
    EXPECT_EQ(text_of(integer_power(read("3"), 100)),
              "515377520732011331036461129765621272702107522001");
    EXPECT_EQ(text_of(integer_power(read("2"), 10)), "1024");
    EXPECT_EQ(text_of(integer_power(read("-2"), 3)), "-8");
    EXPECT_EQ(text_of(integer_power(read("-1"), 4)), "1");
    // The exponent 2^64 - 1 is odd, so the sign stays. The result has one digit, so an exponent
    // this large must not be refused for its own size.
    EXPECT_EQ(text_of(integer_power(read("-1"), std::numeric_limits<uint64_t>::max())), "-1");
    // Zero to the power of zero is defined as 1.
    EXPECT_EQ(text_of(integer_power(read("0"), 0)), "1");
    EXPECT_EQ(text_of(integer_power(read("0"), 5)), "0");
    EXPECT_EQ(text_of(integer_power(read("10"), 50)), "1" + std::string(50, '0'));
}

// A double is a whole number times a power of two, so its decimal expansion ends. The long text
// for 0.1 is the double's own value, not the shortest text that reads back as it.
TEST(DecimalFloat, ConvertsFloatsExactly) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {0.1, "0.1000000000000000055511151231257827021181583404541015625"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {3, "3"},
        {-2.75, "-2.75"},
        {1e308, "1000000000000000010979063629440455417404923096773118463368106829031575854049114915"
                "37163328978494688"
                "8990612496697211725156115902837431400883283070091981460460312716645029330271856974"
                "89699588559043338"
                "3844661650011784268976262129451776280911957867074581227839701717844151052918028932"
                "07873272974885715"
                "430223118336"},
    };
    for (const Case& c : cases) {
        std::optional<Decimal> exact = exact_decimal_of(c.value);
        ASSERT_TRUE(exact) << c.value;
        EXPECT_EQ(text_of(*exact), c.text) << c.value;
        // The way back must give the same double. Negative zero passes although its text is "0",
        // because -0.0 and 0.0 compare equal.
        EXPECT_EQ(nearest_double(*exact), c.value) << c.text;
    }
    // NaN and the infinities have no decimal value and give an empty optional.
    EXPECT_FALSE(exact_decimal_of(std::nan("")));
    EXPECT_FALSE(exact_decimal_of(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(exact_decimal_of(-std::numeric_limits<double>::infinity()));
}

TEST(DecimalFloat, TheSmallestFloatHasAllItsDigits) {
    double smallest = std::numeric_limits<double>::denorm_min();
    std::optional<Decimal> exact = exact_decimal_of(smallest);
    ASSERT_TRUE(exact);
    std::string text = text_of(*exact);
    // The value is 2^-1074, which has 1074 digits after the point; "0." makes 1076 characters.
    EXPECT_EQ(text.size(), 1076u);
    EXPECT_EQ(text.substr(0, 341), "0." + std::string(323, '0') + "4940656458412465");
    EXPECT_TRUE(text.ends_with("19718265533447265625"));
    EXPECT_EQ(nearest_double(*exact), smallest);
    EXPECT_EQ(nearest_double(exact->negated()), -smallest);
}

// The smallest positive double is about 4.94e-324. 3e-324 lies above half of it and rounds up to
// it; 1e-325 lies below half and becomes 0. Past the largest double the result is infinity with
// the operand's sign.
TEST(DecimalFloat, GivesTheNearestFloat) {
    struct Case {
        std::string_view text;
        double value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0.1", 0.1},
        {"2.5", 2.5},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.30000000000000000000000000000000001", 0.3},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2e308", infinity},
        {"-2e308", -infinity},
        {"1e309", infinity},
        {"-1e5000", -infinity},
        {"1e-400", 0.0},
        {"1e-325", 0.0},
        {"1e-320", 1e-320},
        {"3e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearest_double(read(c.text)), c.value) << c.text;
    // A comparison cannot tell -0.0 from 0.0, so the sign of a negative value that rounds to zero
    // is read from its sign bit.
    EXPECT_TRUE(std::signbit(nearest_double(read("-1e-400"))));
    EXPECT_TRUE(std::signbit(nearest_double(read("-1e-5000"))));
}

} // namespace
} // namespace tevo::stdlib::bignum
