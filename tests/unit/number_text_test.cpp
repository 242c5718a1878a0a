/*
 * Checks the way from a double to its text and the way from a literal's spelling to a double.
 * number_text returns a string, while parse_number_literal returns whether the spelling is
 * accepted and writes the number to an out parameter, so the second test looks at both results
 * after a call.
 */
#include "common/number_text.h"
#include "front/number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tevo {
namespace {

TEST(NumberText, FormsOfEveryKindOfNumber) {
    // Three inputs cannot be held as written. 9007199254740993 is 2^53 + 1 and rounds to the even
    // neighbour ending in 992, and 9223372036854775807 rounds up to 2^63, so the expected texts
    // show the stored double.
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {-0.0, "0"},
        {-42, "-42"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-7, "0.0000001"},
        {9007199254740993.0, "9007199254740992"},
        {9223372036854775807.0, "9223372036854775808"},
        {18446744073709551616.0, "18446744073709551616"},
        {-18446744073709551616.0, "-18446744073709551616"},
        {1e21, "1000000000000000000000"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(number_text(value), text);
}

TEST(NumberLiteral, ReadsTheLiteralSyntaxOnly) {
    double value = 0;
    EXPECT_TRUE(parse_number_literal("1E3", value));
    EXPECT_EQ(value, 1000);
    EXPECT_TRUE(parse_number_literal("0.1", value));
    EXPECT_EQ(value, 0.1);
    // Range is not syntax: a literal too large or too small for a double is still accepted and
    // gives infinity or zero.
    EXPECT_TRUE(parse_number_literal("1E999", value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_TRUE(parse_number_literal("1E-999", value));
    EXPECT_EQ(value, 0);
    // Exponents at and past the 64-bit limit saturate the same way.
    for (const char* huge : {"1E9223372036854775806", "1E9223372036854775807",
                             "1E99999999999999999999999", "0.001E9223372036854775807"}) {
        EXPECT_TRUE(parse_number_literal(huge, value)) << huge;
        EXPECT_TRUE(std::isinf(value)) << huge;
    }
    for (const char* tiny : {"1E-9223372036854775808", "1.5E-99999999999999999999999"}) {
        EXPECT_TRUE(parse_number_literal(tiny, value)) << tiny;
        EXPECT_EQ(value, 0) << tiny;
    }
    EXPECT_TRUE(parse_number_literal("340282366920938463463374607431768211456", value));
    EXPECT_EQ(value, std::ldexp(1.0, 128));
    for (const char* bad : {"1.2.3", "", ".5", "5.", "1e3", "1E", "inf", "0x10", "1E+"})
        EXPECT_FALSE(parse_number_literal(bad, value)) << bad;
}

} // namespace
} // namespace tevo
