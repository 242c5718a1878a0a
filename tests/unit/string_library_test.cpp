// Pieces of std/string that scripts reach only through whole functions:
// the replacement template, the number texts of the formatting directives,
// the word splitter, and the White_Space trim that other readers share.

#include "common/white_space.h"
#include "runtime/stdlib/string/number_format.h"
#include "runtime/stdlib/string/replacement_template.h"
#include "runtime/stdlib/string/words.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <gtest/gtest.h>

namespace tevo {
namespace {

using stdlib::string::ReplacementTemplate;

// The first match of the pattern in the subject, replaced by the template.
std::string replaced(std::string_view pattern, std::string_view subject, std::string_view text) {
    auto regex = CompiledRegex::compile(pattern, {}).release_value();
    RegexCaptures captures;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a string. A miss is reported and the expansion still runs.
    EXPECT_TRUE(regex->find(subject, 0, captures)) << pattern;
    ReplacementTemplate expansion = ReplacementTemplate::parse(text, *regex);
    std::string out;
    expansion.expand(subject, captures, out);
    // The size worked out from the captures alone has to match what expand appended; out starts
    // empty, so its size is exactly that.
    EXPECT_EQ(expansion.expanded_size(captures), out.size()) << text;
    return out;
}

TEST(ReplacementTemplate, Expansion) {
    struct Case {
        std::string_view text, expected;
    };
    // On "John Smith" group 1, also named first, is John, group 2 is Smith, and the optional group
    // 3 takes no part. In "$$$1" the first two signs give a plain "$" and the rest gives John. A
    // name without braces runs on over word characters, so "$1a" asks for a group "1a" and only
    // "${1}a" gives "Johna".
    const std::string_view pattern = "(?P<first>\\w+) (\\w+)(x)?";
    for (const Case& c : {
             Case{"plain", "plain"},
             Case{"", ""},
             Case{"$2, $1", "Smith, John"},
             Case{"$0|${0}", "John Smith|John Smith"},
             Case{"$$1", "$1"},
             Case{"$$$1", "$John"},
             Case{"${1}a", "Johna"},
             Case{"$1a", ""},                            // the group named "1a"
             Case{"$3", ""},                             // a group that took no part
             Case{"$4|${99999999999999999999999}", "|"}, // groups that do not exist
             Case{"${+2}", "Smith"},
             Case{"$+2", "$+2"},
             Case{"$first-${first}", "John-John"},
             Case{"$first_x", ""}, // the group named "first_x"
             Case{"${nope}", ""},
             Case{"${}", ""},
             Case{"${1", "${1"}, // no closing brace: an ordinary "$"
             Case{"cost: $", "cost: $"},
             Case{"$-$ $.", "$-$ $."},
             Case{"é$2é", "éSmithé"},
         })
        EXPECT_EQ(replaced(pattern, "John Smith", c.text), c.expected) << c.text;
}

TEST(ReplacementTemplate, LargestSizeBoundsEveryExpansion) {
    auto regex = CompiledRegex::compile("(a+)(b)?", {}).release_value();
    ReplacementTemplate expansion = ReplacementTemplate::parse("<$1$1$2$9>", *regex);
    // The two angle brackets count as they are, and each reference to an existing group counts as
    // the full 10 bytes, even the optional $2. $9 names no group and adds nothing, so the bound is
    // 2 + 3 * 10 = 32.
    EXPECT_EQ(expansion.largest_size(10), 2u + 3 * 10);
}

std::string fixed(double value, uint64_t precision) {
    std::string out;
    stdlib::string::append_fixed(out, value, precision);
    return out;
}

std::string shortest(double value) {
    std::string out;
    stdlib::string::append_shortest_fixed(out, value);
    return out;
}

TEST(NumberFormat, Directives) {
    // The double nearest to 2.675 lies just below it, hence 2.67. True ties go to the even digit:
    // 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(fixed(2.675, 2), "2.67");
    EXPECT_EQ(fixed(2.5, 0), "2");
    EXPECT_EQ(fixed(3.5, 0), "4");
    EXPECT_EQ(fixed(-0.0, 1), "-0.0");
    EXPECT_EQ(fixed(1e300, 0).size(), 301u);
    EXPECT_EQ(fixed(std::nan(""), 3), "NaN");
    EXPECT_EQ(fixed(-INFINITY, 3), "-inf");
    // The smallest subnormal is 2 to the power -1074, so its exact decimal text has 1074 places,
    // the first nonzero one being the 324th. After the two characters "0." that puts the digits at
    // index 325 to 1075, and zeros fill the rest up to 2002 characters.
    std::string tiny = fixed(5e-324, 2000);
    EXPECT_EQ(tiny.size(), 2002u);
    EXPECT_EQ(tiny.substr(325, 10), "4940656458");
    EXPECT_EQ(tiny.find_last_not_of('0'), 1075u);

    EXPECT_EQ(shortest(0.1), "0.1");
    EXPECT_EQ(shortest(3), "3");
    EXPECT_EQ(shortest(-0.0), "-0");
    EXPECT_EQ(shortest(1e21), "1000000000000000000000");
    EXPECT_EQ(shortest(1.5e-7), "0.00000015");
    EXPECT_EQ(shortest(INFINITY), "inf");

    // One string gathers all six results. The fraction is cut off toward zero, NaN becomes 0,
    // values out of range stop at the limits of int64_t, and negative zero loses its sign.
    std::string integer;
    for (double value : {3.99, -3.99, std::nan(""), 1e300, -1e300, -0.0}) {
        stdlib::string::append_integer(integer, value);
        integer += ' ';
    }
    EXPECT_EQ(integer, "3 -3 0 9223372036854775807 -9223372036854775808 0 ");
}

// Values whose products with powers of ten are exact take a shorter path;
// it must agree with the general one everywhere.
TEST(NumberFormat, ExactProductsAgreeWithTheGeneralRounding) {
    // 4503599627370495.5 is the largest double that still has a fraction.
    std::vector<double> values = {
        0.0,   -0.0, 0.5,   -0.5,       1.5,   2.5, -2.5, 0.125,
        0.375, 1e15, -1e15, 123456.789, 2.675, 0.1, 1e-7, 4503599627370495.5,
        1e-300};
    // Multiples of 1/64 are exact in binary and end within six decimal places, so shorter
    // precisions meet real ties: 1/64 is 0.015625, halfway between two texts at precision 5.
    for (int i = -2000; i <= 2000; ++i)
        values.push_back(i / 64.0);
    // A fixed seed makes a failure repeat. It must not be zero, since the shifts and xors below
    // would then give zero for good.
    uint64_t state = 88172645463325252u;
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Steps of 1/1024 from -40000 to just under 57656.25, so both signs occur.
        values.push_back(static_cast<double>(state % 100000000) / 1024.0 - 40000.0);
    }
    for (double value : values)
        for (int precision = 0; precision <= 12; ++precision) {
            char buffer[400];
            // to_chars writes no terminating zero, so the expected text ends at result.ptr.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::fixed, precision);
            EXPECT_EQ(fixed(value, static_cast<uint64_t>(precision)),
                      std::string(buffer, result.ptr))
                << value << " " << precision;
        }
}

// The plain shortest text reads back to the value at every magnitude, from
// the smallest subnormal to the largest double.
TEST(NumberFormat, ShortestPlainTextReadsBack) {
    std::vector<double> values = {
        5e-324, 1.5e-7, 0.1, 123.456, 9007199254740993.0, 0x1p60, 1e23, 1.7976931348623157e308};
    uint64_t state = 88172645463325252u;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Taking random bits as a double spreads the values over all exponents, which a random
        // decimal number would not do. Infinities and NaN are left out, as NaN never equals
        // itself.
        double value = std::bit_cast<double>(state);
        if (std::isfinite(value))
            values.push_back(value);
    }
    for (double value : values) {
        std::string text = shortest(value);
        double read = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), read);
        EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size() &&
                    read == value)
            << text;
        // find_first_of looks for either character, so this rules out an exponent as well as a
        // plus sign.
        EXPECT_EQ(text.find_first_of("e+"), std::string::npos) << text;
    }
}

TEST(Words, Splitter) {
    using Words = std::vector<std::string>;
    struct Case {
        std::string_view text;
        Words words;
    };
    // A capital after a small letter starts a word, and so does the last capital of a run when a
    // small letter follows: "XMLParser" splits before the P. A digit is neither, so
    // "version2Update" stays whole. Only ASCII letters are lowered in the result, though "é" still
    // counts as small when looking for a break.
    for (const Case& c : {
             Case{"XMLParserState", {"xml", "parser", "state"}},
             Case{"getJSON", {"get", "json"}},
             Case{"  --a__b  ", {"a", "b"}},
             Case{"ABc", {"a", "bc"}},
             Case{"version2Update", {"version2update"}},
             Case{"ÀB", {"Àb"}},
             Case{"éA", {"é", "a"}},
             Case{"\xFF"
                  "A",
                  {"\xFF"
                   "a"}}, // an ill-formed byte is neither capital nor small
             Case{"", {}},
             Case{"-_ \t\r\n", {}},
         })
        EXPECT_EQ(stdlib::string::split_words(c.text), c.words) << c.text;
}

TEST(WhiteSpace, TrimsThePropertyAtBothEnds) {
    struct Case {
        std::string_view text, trimmed;
    };
    // White space between other characters stays, as in "a b". Several of the trimmed characters
    // take two or three bytes in UTF-8, so trimming from the back has to recognise whole
    // characters and not single bytes.
    for (const Case& c : {
             Case{" \t\n\v\f\ra b\r\n", "a b"},
             Case{"\u00A0\u3000x\u2028\u0085", "x"},
             Case{"\u200Bx", "\u200Bx"}, // zero width space is not White_Space
             Case{"   ", ""},
             Case{"", ""},
             Case{" \xC3", "\xC3"}, // an ill-formed end stops trimming
             Case{"\x80 x", "\x80 x"},
         })
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

} // namespace
} // namespace tevo
