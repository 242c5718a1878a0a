/*
 * Checks the JSON reader and writer against tables of input and expected text, then the UTF-8
 * helpers that find faults and count characters. Two small helpers turn a result into a string,
 * with a failure marked by "!", so one table can hold good and bad input side by side. The read
 * helper sends the parsed value through the writer, which means a change in the writer's output
 * can fail reader tests too. Where that form would hide something, such as infinities, the sign of
 * zero or duplicate keys, the tests look at the value itself.
 */
#include "codec_values.h"
#include "common/utf8.h"
#include "runtime/stdlib/json/json_text.h"
#include "runtime/value/records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tevo::stdlib::json {
namespace {

// What reading gives: the canonical compact text of the value, or "!" and
// the thrown text.
std::string read(std::string_view text, bool pairlists = false) {
    // With pairlists set, objects are read as pair lists, which keep duplicate keys and their
    // order, and not as dictionaries.
    Result<Value> value = parse_json_text(text, pairlists);
    if (value.is_error())
        return "!" + value.error().message();
    // Written compact and canonical, so keys come out sorted whatever order the dictionary has. A
    // value that was read but cannot be written gives "!!", which tells a writer failure from a
    // reader failure.
    Result<std::string> written = encode_json_value(value.value(), false, true, 0);
    return written.is_error() ? "!!" + written.error().message() : written.release_value();
}

// Canonical is the default because dictionary order is not something to compare against. Tests
// that check the original order of a pair list pass false.
std::string write(const Value& value, bool pretty = false, bool canonical = true) {
    Result<std::string> written = encode_json_value(value, pretty, canonical, 0);
    return written.is_error() ? "!" + written.error().message() : written.release_value();
}

using testing::dict;

TEST(JsonReader, ValuesAndTheirErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  42  ", "42"},
        {"42x", "!decode failed: trailing characters"},
        {"", "!decode failed: invalid JSON value"},
        {" \t\n ", "!decode failed: invalid JSON value"},
        {"-", "!decode failed: invalid number"},
        {"-a", "!decode failed: invalid number"},
        {"1.", "!decode failed: invalid number"},
        {"1.e5", "!decode failed: invalid number"},
        {"1e", "!decode failed: invalid exponent"},
        {"1e+", "!decode failed: invalid exponent"},
        {".5", "!decode failed: invalid JSON value"},
        {"+1", "!decode failed: invalid JSON value"},
        {"012", "!decode failed: trailing characters"},
        {"[012]", "!decode failed: expected ',' or ']'"},
        {"-0", "0"},
        {"12345678901234567890", "12345678901234567168"},
        {"1.5E-7", "0.00000015"},
        {"nul", "!decode failed: invalid literal"},
        {"nulx", "!decode failed: invalid literal"},
        {"truex", "!decode failed: trailing characters"},
        {"[true,false,null]", "[true,false,null]"},
        {"[1,]", "!decode failed: invalid JSON value"},
        {"{\"a\":1,}", "!decode failed: expected string"},
        {"{a:1}", "!decode failed: expected string"},
        {"[1 2]", "!decode failed: expected ',' or ']'"},
        {"[1", "!decode failed: expected ',' or ']'"},
        {"{\"a\" 1}", "!decode failed: expected ':'"},
        {"{\"a\":1", "!decode failed: expected ',' or '}'"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{}", "{}"},
        {"[]", "[]"},
        {" [ [ ] , { } ] ", "[[],{}]"},
        {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\ud83d\"", "!decode failed: bad unicode surrogate pair"},
        {"\"\\ud83dx\"", "!decode failed: bad unicode surrogate pair"},
        {"\"\\ud83d\\u0041\"", "!decode failed: bad unicode surrogate pair"},
        {"\"\\ude00\"", "!decode failed: bad unicode surrogate pair"},
        {"\"\\ud83d\\u12\"", "!decode failed: unexpected EOF"},
        {"\"\\ud83d\\uzzzz\"", "!decode failed: bad unicode escape"},
        {"\"\\u12zz\"", "!decode failed: bad unicode escape"},
        {"\"\\u+123\"", "!decode failed: bad unicode escape"},
        {"\"\\u12\"", "!decode failed: unexpected EOF"},
        // Four characters, not four bytes: é is one.
        {"\"\\u1\xC3\xA9\xC3\xA9", "!decode failed: unexpected EOF"},
        {"\"\\u12\xC3\xA9\"", "!decode failed: bad unicode escape"},
        {"\"\\u0041\\u00e9\"", "\"A\xC3\xA9\""},
        {"\"\\u0000\"", "\"\\u0000\""},
        {"\"a\tb\nc\"", "\"a\\tb\\nc\""},
        {"\"abc", "!decode failed: unterminated string"},
        {"\"ab\\n", "!decode failed: unterminated string"},
        {"\"abc\\", "!decode failed: truncated escape"},
        {"\"\\x\"", "!decode failed: invalid escape sequence"},
        {"\"\\/\\b\\f\\r\"", "\"/\\b\\f\\r\""},
        {"\xC2\xA0[1,\xE3\x80\x80"
         "2]\xE2\x80\xA8",
         "[1,2]"},
        {"\xC2\xA1", "!decode failed: invalid JSON value"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

TEST(JsonReader, NumbersOutOfRangeBecomeInfinitiesOrZeros) {
    // Neither a huge exponent nor a long row of digits is an error. The digits and the exponent
    // count together: 123456789012345678901234567890e-400 is about 1.2e-371, below the smallest
    // double, and becomes 0. A zero stays zero whatever its exponent, as in 0e99999.
    const std::pair<std::string_view, double> cases[] = {
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
        {"1e99999999999999999999999", std::numeric_limits<double>::infinity()},
        {"0.0000000000000000000000001e-400", 0.0},
        {"-0.0001e-999", -0.0},
        {"123456789012345678901234567890e-400", 0.0},
        {"0e99999", 0.0},
    };
    for (auto [text, want] : cases) {
        // Parsed directly and not through read(), because the writer refuses infinities and writes
        // -0 as "0".
        Result<Value> value = parse_json_text(text, false);
        ASSERT_FALSE(value.is_error()) << text;
        EXPECT_EQ(value.value().as_number(), want) << text;
        // -0.0 and 0.0 compare equal, so the line above cannot notice a lost sign.
        EXPECT_EQ(std::signbit(value.value().as_number()), std::signbit(want)) << text;
    }
}

TEST(JsonReader, PairlistsKeepEveryMemberInOrder) {
    Result<Value> value = parse_json_text("{\"b\":1,\"a\":{},\"b\":2}", true);
    ASSERT_FALSE(value.is_error());
    ASSERT_TRUE(value.value().is(Kind::PairList));
    const auto& pairs = pair_list_items(value.value());
    // Three pairs, because the second "b" neither replaces the first nor moves next to it. Read as
    // a dictionary, the same text would keep only the last "b".
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, "b");
    EXPECT_EQ(pairs[1].first, "a");
    // The inner object is reached through cell_content, and the setting applies to it too: even an
    // empty object becomes a pair list.
    EXPECT_TRUE(cell_content(pairs[1].second).is(Kind::PairList));
    EXPECT_EQ(pairs[2].second.as_number(), 2);
    // Not canonical, so the writer has to keep the order of the pairs and both values of "b".
    EXPECT_EQ(write(value.value(), false, false), "{\"b\":1,\"a\":{},\"b\":2}");
    EXPECT_EQ(read("{}", true), "{}");
}

TEST(JsonReader, NestingStopsAt512) {
    // Exactly at the limit: 512 brackets open and 512 close. Compact output adds no spaces, so the
    // text written back must be as long as the input. One more pair of brackets is refused.
    std::string deep = std::string(512, '[') + std::string(512, ']');
    EXPECT_EQ(read(deep).size(), deep.size());
    EXPECT_EQ(read("[" + deep + "]"), "!decode failed: recursion limit exceeded");
    // Objects count toward the same limit as arrays: 513 of them, one too many, fail even though
    // the text is well formed.
    std::string objects;
    for (int i = 0; i < 513; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(read(objects + "1" + std::string(513, '}')),
              "!decode failed: recursion limit exceeded");
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_EQ(read(std::string(1'000'000, '[')), "!decode failed: recursion limit exceeded");
}

TEST(JsonWriter, ScalarsAndTheirForms) {
    // Whole numbers are written in full without an exponent, also beyond 64 bits:
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so a plain cast
    // would not do. Besides the ASCII control characters, U+007F and the range up to U+009F are
    // escaped, while U+00A0 is written as it is. Bytes that are not UTF-8 become U+FFFD, a regexp
    // gives its pattern without the flags, and a single pair is an object with one member.
    const std::pair<Value, std::string_view> cases[] = {
        {Value(), "null"},
        {Value::boolean(true), "true"},
        {Value::number(3.0), "3"},
        {Value::number(-0.0), "0"},
        {Value::number(-42), "-42"},
        {Value::number(1e20), "100000000000000000000"},
        {Value::number(2.5e20), "250000000000000000000"},
        {Value::number(9223372036854775808.0), "9223372036854775808"},
        {Value::number(-9223372036854775808.0), "-9223372036854775808"},
        {Value::number(0.5), "0.5"},
        {Value::number(1.5e-7), "0.00000015"},
        {Value::number(std::nan("")), "!encode failed: NaN and infinity have no JSON form"},
        {Value::number(-INFINITY), "!encode failed: NaN and infinity have no JSON form"},
        {Value::string("a\"\\"), "\"a\\\"\\\\\""},
        {Value::string("\x01/\xC3\xA9\x7F\xC2\x85\xC2\xA0\xC2\x9F"),
         "\"\\u0001/\xC3\xA9\\u007f\\u0085\xC2\xA0\\u009f\""},
        {Value::string("\b\t\n\f\r\x1F"), "\"\\b\\t\\n\\f\\r\\u001f\""},
        {Value::binary("f\xFF"), "\"f\xEF\xBF\xBD\""},
        {Value::regexp("a+", "i"), "\"a+\""},
        {make_pair("k", Value()), "{\"k\":null}"},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(write(value), want) << want;
}

TEST(JsonWriter, CollectionsCompactAndPretty) {
    // Canonical form sorts the keys of objects but not the items of a set: 10 stays before 9.
    Value set = make_array(Kind::Set, {Value::number(10), Value::number(9), Value::string("a")});
    EXPECT_EQ(write(set), "[10,9,\"a\"]");
    // The key "b" appears twice. Sorting must keep equal keys in their old order, so the canonical
    // text has 1 before 3.
    Value pairs =
        make_pair_list({{"b", Value::number(1)}, {"a", Value::number(2)}, {"b", Value::number(3)}});
    EXPECT_EQ(write(pairs, false, false), "{\"b\":1,\"a\":2,\"b\":3}");
    EXPECT_EQ(write(pairs), "{\"a\":2,\"b\":1,\"b\":3}");

    // The members sit in cells, which the writer has to look through; they leave no trace in the
    // text.
    Value nested =
        dict({{"a", make_cell(make_array(Kind::Array, {Value::number(1), Value::number(2)}))},
              {"b", make_cell(dict({}))}});
    EXPECT_EQ(write(nested), "{\"a\":[1,2],\"b\":{}}");
    // Each level is indented by two spaces, but an empty collection stays closed on its line even
    // in pretty form.
    EXPECT_EQ(write(nested, true), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
    for (bool pretty : {false, true}) {
        EXPECT_EQ(write(make_array(Kind::Array, {}), pretty), "[]");
        EXPECT_EQ(write(dict({}), pretty), "{}");
        EXPECT_EQ(write(make_pair_list({}), pretty), "{}");
    }
    // Read-only tables are written as what they hold.
    auto* frozen = new DictBuffer();
    // The value uses this very buffer and no copy, so the entry added through the pointer
    // afterwards still shows up in the text.
    Value read_only = make_dict(Kind::ReadOnlyDict, frozen);
    frozen->entries.insert_or_assign("inc", make_array(Kind::ReadOnlyArray, {Value::string("/x")}));
    EXPECT_EQ(write(read_only), "{\"inc\":[\"/x\"]}");
}

TEST(JsonWriter, NestingAndSelfContainingValuesStopAt512) {
    // The innermost array is level 1 and the loop adds 511 more, 512 in all. Each level writes two
    // brackets, hence 1024 characters.
    Value deep = make_array(Kind::Array, {});
    for (int i = 1; i < 512; ++i)
        deep = make_array(Kind::Array, {make_cell(deep)});
    EXPECT_EQ(write(deep).size(), 1024u);
    EXPECT_EQ(write(make_array(Kind::Array, {make_cell(deep)})),
              "!encode failed: recursion limit exceeded");

    Value cell = make_cell(make_array(Kind::Array, {}));
    // The cell now holds an array that holds the same cell. No end can be reached by following it,
    // so only the depth limit stops the writer.
    mutable_array_items(cell_content(cell)).push_back(cell);
    EXPECT_EQ(write(cell), "!encode failed: recursion limit exceeded");
    mutable_array_items(cell_content(cell)).clear(); // break the cycle
}

TEST(Utf8Faults, MaximalInvalidSubpartOrIncompleteEnd) {
    // An invalid sequence is as long as the bytes that could still have begun a character: in F0
    // 9F 98 "A" that is three bytes, but in E0 80 80 only one, since 80 may not follow E0. It is
    // "incomplete" only when the text ends before the character does. Indexes count bytes, not
    // characters: in "abcde\xC3\xA9gh\xC3(" the letter é takes 5 and 6, so the fault lies at 9.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"abc\xC3", "incomplete utf-8 byte sequence from index 3"},
        {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"abcdefghij\xF0\x9F\x98"
         "A",
         "invalid utf-8 sequence of 3 bytes from index 10"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xC3\xA9\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        // Faults behind ASCII and two-byte letters within one eight-byte word.
        {"abcde\xC3\xA9gh\xC3(", "invalid utf-8 sequence of 1 bytes from index 9"},
        {"abcdefg\xC3", "incomplete utf-8 byte sequence from index 7"},
        {"a\xC3\xA9\xC1\x80xyzw", "invalid utf-8 sequence of 1 bytes from index 3"},
        {"d\xC3\xA9lta th\xC3\xA9ta\xC3\xA9\xA9",
         "invalid utf-8 sequence of 1 bytes from index 15"},
    };
    for (auto [text, want] : cases) {
        std::optional<utf8::Fault> fault = utf8::find_fault(text);
        // ASSERT and not EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(fault) << want;
        EXPECT_EQ(utf8::describe(*fault), want);
    }
    EXPECT_FALSE(
        utf8::find_fault("plain ASCII text, longer than eight bytes \xC3\xA9\xF0\x9F\x98\x80"));
    // C2 80 and DF BF are the first and the last two-byte characters, U+0080 and U+07FF, and both
    // must pass.
    EXPECT_FALSE(utf8::find_fault("d\xC3\xA9lta th\xC3\xA9ta \xC2\x80\xDF\xBF z\xC3\xA9ta"));
}

TEST(Utf8Counts, ScalarsAcrossEightByteWords) {
    // Bytes that continue a character add nothing to the count: two four-byte letters, one
    // three-byte letter and "!" are 12 bytes but 4 characters. The lengths lie around eight to
    // reach both whole words and the bytes left over.
    const std::pair<std::string_view, size_t> cases[] = {
        {"", 0},
        {"seven b", 7},
        {"exactly8", 8},
        {"d\xC3\xA9lta th\xC3\xA9ta", 11},
        {"1234567\xC3\xA9"
         "89",
         10},                                                 // a letter across a word's end
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xE2\x82\xAC!", 4}, // four- and three-byte letters
        {"\xDF\xBF\xDF\xBF\xDF\xBF\xDF\xBF\xDF\xBF", 5},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(utf8::count_scalars(text), want) << text;
}

} // namespace
} // namespace tevo::stdlib::json
