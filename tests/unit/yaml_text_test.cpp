#include "runtime/stdlib/yaml/yaml_scalars.h"
#include "runtime/stdlib/yaml/yaml_text.h"
#include "runtime/value/records.h"
#include "codec_values.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace tevo::stdlib::yaml {
namespace {

// What reading gives: the value written back (pretty), or "!" and the
// thrown text.
std::string read(std::string_view text) {
    Result<Value> value = decode_yaml(text);
    if (value.is_error())
        return "!" + value.error().message();
    Result<std::string> written = encode_yaml(value.value(), false);
    return written.is_error() ? "!!" + written.error().message() : written.release_value();
}

std::string write(const Value& value, bool pretty = false) {
    Result<std::string> written = encode_yaml(value, pretty);
    return written.is_error() ? "!" + written.error().message() : written.release_value();
}

using testing::dict;

Value array(std::vector<Value> items) { return make_array(Kind::Array, std::move(items)); }

TEST(YamlReader, DocumentsScalarsAndTheirTypes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "!decode failed: EOF while parsing a value"},
        {"   \n  ", "!decode failed: EOF while parsing a value"},
        {"# only a comment\n", "!decode failed: EOF while parsing a value"},
        {"a\n---\nb\n", "!decode failed: deserializing from YAML containing more than one document is not supported"},
        {"---\n", "null"},
        {"[~, null, Null, NULL, '', \"null\"]", "- null\n- null\n- null\n- null\n- ''\n- 'null'"},
        {"[true, True, TRUE, false, yes, 'true']", "- true\n- true\n- true\n- false\n- 'yes'\n- 'true'"},
        {"[0x1F, 0o17, +12, -0, 012, '12']", "- 31\n- 15\n- 12\n- 0\n- 12\n- '12'"},
        {"[1.5, .5, 1., -1e3, 1E20, .inf, -.Inf, .NaN]", "- 1.5\n- 0.5\n- 1\n- -1000\n- 1e20\n- .inf\n- -.inf\n- .nan"},
        {"[18446744073709551615, 18446744073709551616, -9223372036854775809]",
         "- 1.8446744073709552e19\n- 1.8446744073709552e19\n- -9223372036854775808"},
        {"[0x10000000000000001, 0o2000000000000000000001]",
         "- 1.8446744073709552e19\n- 1.8446744073709552e19"},
        {"[1_000, 0b11, 1:20, 0x, +.5.5]", "- 1_000\n- 0b11\n- 1:20\n- 0x\n- +.5.5"},
        {"[!!str 12, !!int '12', !!float 3, !!bool 'true', !!null '', !custom 7, ! 7]",
         "- '12'\n- 12\n- 3\n- true\n- null\n- 7\n- '7'"},
        {"!!int abc", "!decode failed: invalid value \"abc\" for tag tag:yaml.org,2002:int at line 1 column 1"},
        {"!!map {a: !!seq [1]}", "a:\n  - 1"},
        {"key: [1, 2", "!decode failed: flow sequence without a closing bracket at line 2 column 1"},
        {"a\x01", "!decode failed: control characters are not allowed at line 1 column 2"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

// Texts libfyaml (0.7.12) reads wrongly, which the reader must read by
// YAML 1.2: its values of quoted and block scalars, and the lines after an
// empty block scalar at the column of its collection's entries.
TEST(YamlReader, WhatLibfyamlMisreads) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"- 'a''''b'\n- 'x #'''' '", "- a''b\n- 'x #'''' '"},
        {"\"a\\ \n  \\\n  \\0\"", "\"a  \\0\""},
        {"\"a \\\n\n  b\\x41\\u00e9\\U0001F600\"", "|-\n  a \n  bAé😀"},
        {"- >\n  x\n  y\n\n   z\n  w\n", "- \"x y\\n\\n z\\nw\\n\""},
        {"a: |2\n    \nb: >2-\n    \n     \n", "a: |2\n    \nb: |2-\n    \n     "},
        {"q:\n  c: |-\n  a: x\n  d: >+\n\n  e: 1\n", "q:\n  a: x\n  c: ''\n  d: \"\\n\"\n  e: 1"},
        {"- k:\n  - |\n  - x\n", "- k:\n    - ''\n    - x"},
        {"q:\n  c: |\n  - x\n", "!decode failed: invalid indentation in mapping at line 3 column 3"},
        {"['a\x7F\xC2\x80" "b', \"\xEF\xBF\xBE\"]", "- \"a\\x7F\\x80b\"\n- \"\\uFFFE\""},
        {"a\x7F", "!decode failed: control characters are not allowed at line 1 column 2"},
        {"a: \xEF\xBF\xBF", "!decode failed: noncharacters are not allowed at line 1 column 4"},
        {"a: \xFF", "!decode failed: invalid UTF-8 at line 1 column 4"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

TEST(YamlReader, MappingsAndRepeatedKeys) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1: a\ntrue: b\n~: c\n[1]: d\n", "'': c\n'1': a\n'[1]': d\n'true': b"},
        {"1: a\n'1': b\n", "'1': b"},
        {"a: 1\na: 2\n", "!decode failed: duplicate entry with key \"a\" at line 2 column 1"},
        {"0x1: a\n1: b\n", "!decode failed: duplicate entry with key 1 at line 2 column 1"},
        {"1.5: a\n15e-1: b\n", "!decode failed: duplicate entry with key 1.5 at line 2 column 1"},
        {".nan: a\n.NaN: b\n", "!decode failed: duplicate entry with key .nan at line 2 column 1"},
        {"true: a\nTrue: b\n", "!decode failed: duplicate entry with key `true` at line 2 column 1"},
        {"~: a\nnull: b\n", "!decode failed: duplicate entry with null key at line 2 column 1"},
        {"[1]: a\n[1]: b\n", "!decode failed: duplicate entry in YAML map at line 2 column 3"},
        {"{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k3: x}",
         "!decode failed: duplicate entry with key \"k3\" at line 1 column 72"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

TEST(YamlReader, AnchorsAliasesAndBounds) {
    EXPECT_EQ(read("a: &x [1, {b: 2}]\nc: *x\n"), "a:\n  - 1\n  - b: 2\nc:\n  - 1\n  - b: 2");
    EXPECT_EQ(read("&a [1, *a]"), "!decode failed: alias *a refers to the collection that contains it at line 1 column 8");
    EXPECT_EQ(read("[*nowhere]"), "!decode failed: unknown anchor for alias *nowhere at line 1 column 2");
    // Ten levels of ten aliases each would copy ten billion nodes.
    std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k)
            laughs += (k ? ", *a" : "*a") + std::to_string(i - 1);
        laughs += "]\n";
    }
    EXPECT_EQ(read(laughs), "!decode failed: alias expansion limit exceeded");

    std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(read(deep).substr(0, 6), "- - - ");
    EXPECT_EQ(read("[" + deep + "]"), "!decode failed: recursion limit exceeded");
    // An alias placed deeper than its anchor counts its own height too.
    std::string anchored = "- &d " + std::string(100, '[') + std::string(100, ']') + "\n- " +
                           std::string(28, '[') + "*d" + std::string(28, ']') + "\n";
    EXPECT_EQ(read(anchored), "!decode failed: recursion limit exceeded");
}

TEST(YamlWriter, ScalarForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<Value, std::string_view> cases[] = {
        {Value(), "null"},
        {Value::boolean(false), "false"},
        {Value::number(3), "3"},
        {Value::number(-0.0), "0"},
        {Value::number(0.5), "0.5"},
        {Value::number(0.00001), "0.00001"},
        {Value::number(123.25), "123.25"},
        {Value::number(1e20), "1e20"},
        {Value::number(1.5e-7), "1.5e-7"},
        {Value::number(9223372036854775808.0), "9.223372036854776e18"},
        {Value::number(-9223372036854775808.0), "-9223372036854775808"},
        {Value::number(nan), ".nan"},
        {Value::number(-INFINITY), "-.inf"},
        {Value::string("plain text"), "plain text"},
        {Value::string(""), "''"},
        {Value::string("123"), "'123'"},
        {Value::string("true"), "'true'"},
        {Value::string("yes"), "'yes'"},
        {Value::string("Off"), "'Off'"},
        {Value::string("~"), "'~'"},
        {Value::string("0x1F"), "'0x1F'"},
        {Value::string(".inf"), "'.inf'"},
        {Value::string("it's: here"), "'it''s: here'"},
        {Value::string("- item"), "'- item'"},
        {Value::string("a #b"), "'a #b'"},
        {Value::string(" lead"), "' lead'"},
        {Value::string("..."), "'...'"},
        {Value::string("a\tb"), "'a\tb'"},
        {Value::string("a\nb"), "|-\n  a\n  b"},
        {Value::string("a\nb\n"), "\"a\\nb\\n\""}, // the document's end: its line feed may go
        {Value::string("\n"), "\"\\n\""},
        {Value::string("a\r\nb"), "\"a\\r\\nb\""},
        {Value::string("x\x01\x7F\xC2\x85\xC2\x9F\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF\"\\"),
         "\"x\\x01\\x7F\\N\\x9F\\L\\P\\uFEFF\\\"\\\\\""},
        {Value::string("\xC3\xA9 \xF0\x9F\x98\x80"), "\xC3\xA9 \xF0\x9F\x98\x80"},
        {Value::binary("f\xFF"), "f\xEF\xBF\xBD"},
        {make_pair("k", Value()), "new Pair(pair:[\"k\",])"},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(write(value), want) << want;
    EXPECT_EQ(write(Value(), true), "null\n");
}

TEST(YamlWriter, CollectionLayout) {
    Value set = make_array(Kind::Set, {Value::number(10), Value::number(9), Value::string("a")});
    EXPECT_EQ(write(set), "- 10\n- 9\n- a");
    Value pairs = make_pair_list(
        {{"b", Value::number(1)}, {"a", Value::number(2)}, {"b", Value::number(3)}});
    EXPECT_EQ(write(pairs), "a: 2\nb: 1");
    Value nested = dict({
        {"list", make_cell(array({Value::number(1), make_cell(array({Value::number(2)})),
                                  make_cell(dict({{"k", Value::string("v")}, {"l", Value::string("x\ny\n")}}))}))},
        {"empty", make_cell(array({}))},
        {"none", make_cell(dict({}))},
        {" text", Value::string("  indented\nlines\n\n")},
        {"multi\nline key", Value::number(1)},
    });
    EXPECT_EQ(write(nested, true),
              "' text': |2+\n"
              "    indented\n"
              "  lines\n"
              "\n"
              "empty: []\n"
              "list:\n"
              "  - 1\n"
              "  - - 2\n"
              "  - k: v\n"
              "    l: |\n"
              "      x\n"
              "      y\n"
              "? |-\n"
              "  multi\n"
              "  line key\n"
              ": 1\n"
              "none: {}\n");
    std::string long_key(1100, 'k');
    EXPECT_EQ(write(dict({{long_key, Value::number(1)}})), "? " + long_key + "\n: 1");
}

TEST(YamlWriter, NestingAndSelfContainingValuesStopAt128) {
    Value deep = array({});
    for (int i = 1; i < 128; ++i)
        deep = array({make_cell(deep)});
    EXPECT_EQ(write(deep).substr(0, 4), "- - ");
    EXPECT_EQ(write(array({make_cell(deep)})), "!encode failed: recursion limit exceeded");
    Value cell = make_cell(dict({}));
    mutable_dict(cell_content(cell)).entries.insert_or_assign("self", cell);
    EXPECT_EQ(write(cell), "!encode failed: recursion limit exceeded");
    mutable_dict(cell_content(cell)).entries.clear(); // break the cycle
}

// Random values from parts that stress quoting, block scalars and number
// forms; each must read back to the same tree, pretty or not.
class ValueGenerator {
public:
    explicit ValueGenerator(uint32_t seed) : m_random(seed) {}

    Value any(int depth) {
        switch (pick(depth > 3 ? 6 : 10)) {
        case 0: return Value();
        case 1: return Value::boolean(pick(2));
        case 2:
        case 3: return Value::number(number());
        case 4:
        case 5: return Value::string(text());
        case 6: return Value::binary(text());
        case 7: return make_cell(make_array(Kind::Array, items(depth)));
        case 8: return make_cell(make_array(pick(2) ? Kind::Set : Kind::Bag, items(depth)));
        default: {
            std::vector<std::pair<std::string, Value>> pairs;
            for (size_t i = pick(5); i > 0; --i)
                pairs.emplace_back(text(), any(depth + 1));
            if (pick(2))
                return make_cell(make_pair_list(std::move(pairs)));
            return make_cell(dict(std::move(pairs)));
        }
        }
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::vector<Value> items(int depth) {
        std::vector<Value> list;
        for (size_t i = pick(5); i > 0; --i)
            list.push_back(any(depth + 1));
        return list;
    }

    double number() {
        static const double kSpecial[] = {0.0, -0.0, 0.5, 1e20, 1.5e-7, 1e-5, 123.25, 9223372036854775808.0,
                                          -9223372036854775808.0, 1e308, 5e-324, INFINITY, -INFINITY,
                                          std::numeric_limits<double>::quiet_NaN(), 1e16 + 2, 0.1};
        switch (pick(3)) {
        case 0: return kSpecial[pick(std::size(kSpecial))];
        case 1: return static_cast<double>(static_cast<int64_t>(m_random()) >> pick(64));
        default: return std::uniform_real_distribution<double>(-1e6, 1e6)(m_random) * std::pow(10.0, pick(40) - 20.0);
        }
    }

    std::string text() {
        static const char* const kPieces[] = {
            " ", "  ", "\n", "\n\n", "\t", "\r", ":", ": ", "#", " #", "-", "- ", "?", "'", "\"", "\\",
            "a", "word", "0", "12", ".", "e", "\xC3\xA9", "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF",
            "<NUL>", "|", ">", "[", "]", "{", "}", ",", "~", "!", "&", "*", "%", "@", "`",
            "\xF0\x9F\x98\x80", "true", "null", "yes", "0x1F", "1e5", ".inf", "---", "...", "\x7F", "\x1B",
        };
        static const std::string kNul("\0", 1);
        std::string out;
        size_t count = pick(8) == 0 ? 0 : pick(12) + 1;
        for (size_t i = 0; i < count; ++i) {
            std::string_view piece = kPieces[pick(std::size(kPieces))];
            out += piece == "<NUL>" ? std::string_view(kNul) : piece;
        }
        if (pick(60) == 0)
            out += std::string(1015 + pick(20), 'x');
        return out;
    }

    std::mt19937 m_random;
};

TEST(YamlRoundTrip, WhatIsWrittenReadsBackToTheSameTree) {
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        ValueGenerator generator(seed);
        Value value = generator.any(0);
        for (bool pretty : {false, true}) {
            std::string text = write(value, pretty);
            ASSERT_NE(text[0], '!') << "seed " << seed << ": " << text;
            Result<Value> back = decode_yaml(text);
            ASSERT_FALSE(back.is_error()) << "seed " << seed << ": " << back.error().message() << "\n" << text;
            Result<YamlNode> before = value_to_yaml(value);
            Result<YamlNode> after = value_to_yaml(back.value());
            ASSERT_TRUE(same_node(before.value(), after.value()))
                << "seed " << seed << ":\n" << text << "\nread back as:\n" << write(back.value(), true);
        }
    }
}

} // namespace
} // namespace tevo::stdlib::yaml
