/*
 * Decodes YAML text and encodes values, comparing the results with exact text, error messages and
 * positions included. Most reader tests go through read, which decodes and then encodes again, so
 * a wanted value is itself written as YAML; writer tests call write alone. Both turn an error into
 * text that starts with "!", so one table can hold successes and failures. Tests of memory use run
 * their work in a forked child, and the last test sends seeded random values through both
 * directions and compares the trees.
 */
#include "codec_values.h"
#include "runtime/stdlib/yaml/yaml_events.h"
#include "runtime/stdlib/yaml/yaml_scalars.h"
#include "runtime/stdlib/yaml/yaml_text.h"
#include "runtime/value/records.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevo::stdlib::yaml {
namespace {

// What reading gives: the value written back (pretty), or "!" and the
// thrown text.
std::string read(std::string_view text) {
    Result<Value> value = decode_yaml(text);
    if (value.is_error())
        return "!" + value.error().message();
    // With false the writer adds no final line feed, so the wanted texts end without one. A failed
    // write gets "!!" to tell it from a failed read.
    Result<std::string> written = encode_yaml(value.value(), false);
    return written.is_error() ? "!!" + written.error().message() : written.release_value();
}

// The round trip test takes a leading "!" as failure, which works as long as a string value that
// starts with "!" is written in quotes.
std::string write(const Value& value, bool pretty = false) {
    Result<std::string> written = encode_yaml(value, pretty);
    return written.is_error() ? "!" + written.error().message() : written.release_value();
}

using testing::dict;

// Reserving the full size first avoids repeated regrowth, which would add to the peak when the
// text is built inside a measured child.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// `work` run in a child process of its own: the text it gives, and how
// many MB its peak memory grew by.
struct ChildRun {
    std::string outcome;
    // Stays -1 when the pipe or the child fails. That is below any upper bound, so a caller has to
    // check outcome as well.
    long grown_mb = -1;
};
// The child sends its outcome, a line feed and the growth through a pipe; the parent splits them
// again. A fresh process is needed because the figure is a peak that does not fall when memory is
// freed, so earlier tests in one process could hide the growth.
ChildRun run_in_child(const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0)
        return {"pipe failed"};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::string outcome = work();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // Linux gives ru_maxrss in kilobytes, hence the division to get MB.
        outcome += "\n" + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024);
        (void)!::write(channel[1], outcome.data(), outcome.size());
        // Leaves without running exit handlers or flushing the output buffers copied from the
        // parent, which could print the same text twice.
        _exit(0);
    }
    // The parent has to close its own writing end, or the read loop below would never see the end
    // of the data.
    close(channel[1]);
    std::string got;
    char buffer[4096];
    // Reads to the end before waiting for the child. A child whose text is larger than the pipe
    // holds blocks until it is read, so waiting first could hang both.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    // Splits at the last line feed because the outcome may hold some itself: "a\nb\n7" gives
    // "a\nb" and 7.
    size_t last = got.rfind('\n');
    if (last == std::string::npos)
        return {"child failed: " + got};
    return {got.substr(0, last), std::stol(got.substr(last + 1))};
}

Value array(std::vector<Value> items) {
    return make_array(Kind::Array, std::move(items));
}

TEST(YamlReader, DocumentsScalarsAndTheirTypes) {
    // Plain scalars take their type from their form: 0x1F is 31, 0o17 is 15, but 012 is decimal 12
    // and yes is text. Whole numbers beyond 64 bits become the nearest double, so
    // 18446744073709551615 and its successor read alike. A tag overrules the form: !!str 12 is
    // text and !!int '12' a number, while the unknown !custom changes nothing. An empty text is an
    // error, but a bare "---" is a document holding null.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "!decode failed: EOF while parsing a value"},
        {"   \n  ", "!decode failed: EOF while parsing a value"},
        {"# only a comment\n", "!decode failed: EOF while parsing a value"},
        {"a\n---\nb\n", "!decode failed: deserializing from YAML containing more than one document "
                        "is not supported"},
        {"---\n", "null"},
        {"[~, null, Null, NULL, '', \"null\"]", "- null\n- null\n- null\n- null\n- ''\n- 'null'"},
        {"[true, True, TRUE, false, yes, 'true']",
         "- true\n- true\n- true\n- false\n- 'yes'\n- 'true'"},
        {"[0x1F, 0o17, +12, -0, 012, '12']", "- 31\n- 15\n- 12\n- 0\n- 12\n- '12'"},
        {"[1.5, .5, 1., -1e3, 1E20, .inf, -.Inf, .NaN]",
         "- 1.5\n- 0.5\n- 1\n- -1000\n- 1e20\n- .inf\n- -.inf\n- .nan"},
        {"[18446744073709551615, 18446744073709551616, -9223372036854775809]",
         "- 1.8446744073709552e19\n- 1.8446744073709552e19\n- -9223372036854775808"},
        {"[0x10000000000000001, 0o2000000000000000000001]",
         "- 1.8446744073709552e19\n- 1.8446744073709552e19"},
        {"[1_000, 0b11, 1:20, 0x, +.5.5]", "- 1_000\n- 0b11\n- 1:20\n- 0x\n- +.5.5"},
        {"[!!str 12, !!int '12', !!float 3, !!bool 'true', !!null '', !custom 7, ! 7]",
         "- '12'\n- 12\n- 3\n- true\n- null\n- 7\n- '7'"},
        {"!!int abc",
         "!decode failed: invalid value \"abc\" for tag tag:yaml.org,2002:int at line 1 column 1"},
        {"!!map {a: !!seq [1]}", "a:\n  - 1"},
        {"key: [1, 2",
         "!decode failed: flow sequence without a closing bracket at line 2 column 1"},
        {"a\x01", "!decode failed: control characters are not allowed at line 1 column 2"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

// Texts libfyaml (0.7.12) reads wrongly, which the reader must read by
// YAML 1.2: its values of quoted and block scalars, and the lines after an
// empty block scalar at the column of its collection's entries.
TEST(YamlReader, WhatLibfyamlMisreads) {
    // In the folded scalar, x and y join with a space, but the line breaks around the further
    // indented z stay, giving "x y\n\n z\nw\n". Under q, the block scalar of c has no deeper line
    // after it, so c is empty and a becomes the next key of the same mapping.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"- 'a''''b'\n- 'x #'''' '", "- a''b\n- 'x #'''' '"},
        {"\"a\\ \n  \\\n  \\0\"", "\"a  \\0\""},
        {"\"a \\\n\n  b\\x41\\u00e9\\U0001F600\"", "|-\n  a \n  bAé😀"},
        {"- >\n  x\n  y\n\n   z\n  w\n", "- \"x y\\n\\n z\\nw\\n\""},
        {"a: |2\n    \nb: >2-\n    \n     \n", "a: |2\n    \nb: |2-\n    \n     "},
        {"q:\n  c: |-\n  a: x\n  d: >+\n\n  e: 1\n", "q:\n  a: x\n  c: ''\n  d: \"\\n\"\n  e: 1"},
        {"- k:\n  - |\n  - x\n", "- k:\n    - ''\n    - x"},
        {"q:\n  c: |\n  - x\n",
         "!decode failed: invalid indentation in mapping at line 3 column 3"},
        {"['a\x7F\xC2\x80"
         "b', \"\xEF\xBF\xBE\"]",
         "- \"a\\x7F\\x80b\"\n- \"\\uFFFE\""},
        {"a\x7F", "!decode failed: control characters are not allowed at line 1 column 2"},
        {"a: \xEF\xBF\xBF", "!decode failed: noncharacters are not allowed at line 1 column 4"},
        {"a: \xFF", "!decode failed: invalid UTF-8 at line 1 column 4"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

TEST(YamlReader, MappingsAndRepeatedKeys) {
    // Repeats are judged on typed keys, before they turn into text. 1 and '1' differ, so both are
    // accepted, then meet as the text "1" and the later value stays. 0x1 and 1 are the same number
    // and are refused, as are .nan and .NaN, although NaN is unequal to itself. In the last case
    // the repeat lies six keys after k3, so comparing neighbours would miss it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1: a\ntrue: b\n~: c\n[1]: d\n", "'': c\n'1': a\n'[1]': d\n'true': b"},
        {"1: a\n'1': b\n", "'1': b"},
        {"a: 1\na: 2\n", "!decode failed: duplicate entry with key \"a\" at line 2 column 1"},
        {"0x1: a\n1: b\n", "!decode failed: duplicate entry with key 1 at line 2 column 1"},
        {"1.5: a\n15e-1: b\n", "!decode failed: duplicate entry with key 1.5 at line 2 column 1"},
        {".nan: a\n.NaN: b\n", "!decode failed: duplicate entry with key .nan at line 2 column 1"},
        {"true: a\nTrue: b\n",
         "!decode failed: duplicate entry with key `true` at line 2 column 1"},
        {"~: a\nnull: b\n", "!decode failed: duplicate entry with null key at line 2 column 1"},
        {"[1]: a\n[1]: b\n", "!decode failed: duplicate entry in YAML map at line 2 column 3"},
        {"{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, k3: x}",
         "!decode failed: duplicate entry with key \"k3\" at line 1 column 72"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(read(text), want) << text;
}

TEST(YamlReader, AnchorsAliasesAndBounds) {
    // An alias gives the anchored tree again in full; the written text has neither anchor nor
    // alias.
    EXPECT_EQ(read("a: &x [1, {b: 2}]\nc: *x\n"), "a:\n  - 1\n  - b: 2\nc:\n  - 1\n  - b: 2");
    EXPECT_EQ(
        read("&a [1, *a]"),
        "!decode failed: alias *a refers to the collection that contains it at line 1 column 8");
    EXPECT_EQ(read("[*nowhere]"),
              "!decode failed: unknown anchor for alias *nowhere at line 1 column 2");
    // Ten levels of ten aliases each would copy ten billion nodes.
    std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    // Each line lists the one before it ten times, so a1 stands for 100 leaves, a2 for 1000 and a9
    // for ten billion, from well under a kilobyte of text.
    for (int i = 1; i < 10; ++i) {
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k)
            laughs += (k ? ", *a" : "*a") + std::to_string(i - 1);
        laughs += "]\n";
    }
    EXPECT_EQ(read(laughs), "!decode failed: alias expansion limit exceeded");

    // 128 levels are the deepest that is read; the extra pair of brackets below makes 129. Just
    // the start of the long result is compared.
    std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(read(deep).substr(0, 6), "- - - ");
    EXPECT_EQ(read("[" + deep + "]"), "!decode failed: recursion limit exceeded");
    // An alias placed deeper than its anchor counts its own height too.
    std::string anchored = "- &d " + std::string(100, '[') + std::string(100, ']') + "\n- " +
                           std::string(28, '[') + "*d" + std::string(28, ']') + "\n";
    // The anchored entry reaches 1 + 100 levels and the brackets around the alias 1 + 28, both
    // within 128. Together they make 1 + 28 + 100 = 129, so the bound has to hold for the expanded
    // tree.
    EXPECT_EQ(read(anchored), "!decode failed: recursion limit exceeded");
}

// libfyaml keeps every token of a line queued while an implicit key could
// begin before them, however long the line: deep or long one-line flow
// text must not reach it whole. Each case runs in a child process, whose
// growth in memory it bounds (before, both took hundreds of MB).
TEST(YamlReader, HostileFlowTextIsRefusedOrReadInLittleMemory) {
    // None of the brackets is closed. Getting the recursion error, and not one about a missing
    // bracket, shows that the depth is what ends the reading.
    ChildRun deep = run_in_child([] { return read("- " + std::string(1'000'000, '[')); });
    EXPECT_EQ(deep.outcome, "!decode failed: recursion limit exceeded");
    EXPECT_LT(deep.grown_mb, 32);

    // Half a million entries on one line, as events alone (no tree).
    ChildRun long_line = run_in_child([] {
        // The text is declared before the parser and so outlives it. It is built inside the child,
        // so its own megabyte counts towards the growth too.
        std::string text = "- [" + repeat("1,", 500'000) + "1]";
        YamlEventParser events(text);
        size_t count = 0;
        for (;;) {
            Result<YamlEvent> event = events.next();
            if (event.is_error())
                return event.error().message();
            // StreamEnd is not counted. The total is 500001 scalars plus seven: the starts of the
            // stream and document, the start and end of both sequences, and the end of the
            // document.
            if (event.value().type == YamlEvent::Type::StreamEnd)
                return std::to_string(count) + " events";
            ++count;
        }
    });
    EXPECT_EQ(long_line.outcome, "500008 events");
    EXPECT_LT(long_line.grown_mb, 32);
}

// Brackets that open no flow collection are never counted towards the
// nesting bound, however many: each text reads as the same value written
// in quotes.
TEST(YamlReader, BracketsOutsideFlowCollectionsAreText) {
    // 200 is well past the bound of 128, so counting these brackets as nesting would refuse the
    // text.
    const std::string many(200, '[');
    // The quoted twin spells out what the layout means. With |1 a single space is indentation, so
    // the second one stays in the text. In "a: x" the indented next line continues the plain
    // scalar and joins with a space, and "- a" followed by an indented "- " is likewise one
    // scalar, not a nested list.
    const std::pair<std::string, std::string> cases[] = {
        {"a: |\n  " + many + "\nb: 1", "{a: \"" + many + "\\n\", b: 1}"},
        {"- |1\n  " + many, "[\" " + many + "\\n\"]"},
        {"--- >\n" + many + "\n", "\"" + many + "\\n\""},
        {"a: x\n  " + many, "{a: \"x " + many + "\"}"},
        {"a: x" + many, "{a: \"x" + many + "\"}"},
        {"- \"x\n  " + many + "\"\n- 1", "[\"x " + many + "\", 1]"},
        {"['" + many + "', \"]\" , x # " + many + "\n]", "[\"" + many + "\", \"]\", x]"},
        {"a: 1 # " + many + "\n# " + many, "{a: 1}"},
        {"- a\n  - " + many, "[\"a - " + many + "\"]"},
    };
    for (const auto& [text, same] : cases)
        EXPECT_EQ(read(text), read(same)) << text;
}

// Nesting past the bound is refused wherever the flow collection stands;
// an error before it in the text still comes first.
TEST(YamlReader, DeepFlowNestingIsRefusedWhereverItStands) {
    // One more than the 128 that are allowed, before any nesting that the prefix adds.
    const std::string deep(129, '[');
    for (std::string_view before :
         {"", "--- ", "- ", "- - ", "k: ", "k:\n  ", "? ", "- k: 1\n  j: ", "[a]: ", "&x !!seq "})
        EXPECT_EQ(read(std::string(before) + deep), "!decode failed: recursion limit exceeded")
            << before;
    EXPECT_EQ(read(repeat("{a: ", 129)), "!decode failed: recursion limit exceeded");
    // Here each level holds an entry before the next bracket opens: one bracket and 128 more make
    // 129 with no unbroken run of them.
    EXPECT_EQ(read("[" + repeat("[x, ", 128) + "y"), "!decode failed: recursion limit exceeded");
    EXPECT_EQ(read("a: 1\na: 2\nb: " + deep),
              "!decode failed: duplicate entry with key \"a\" at line 2 column 1");
    // The first list is never closed, so there are two faults in the text. The 15 characters
    // compared require an error without fixing which one.
    EXPECT_EQ(read("a: [1, 2\nb: " + deep).substr(0, 15), "!decode failed:");
}

// Long flow lines are broken for libfyaml after commas; what is read, and
// where an error is placed, stay those of the text as given.
TEST(YamlReader, LongFlowLinesReadAsGiven) {
    // The same entries a line each, which libfyaml reads as they are.
    const char* const entry = "'x, y', \"p, q\", [1, 2], {k: v},";
    // Builds two lists of 1500 copies of the entry. With a space between copies each list is a
    // line of about 48000 characters; with a line feed and indentation the lines stay short. The
    // entry has commas inside quotes and nested collections as well as between items, and the
    // second list ends in a comma, which adds no item.
    auto text = [&](std::string_view between) {
        std::string entries = repeat(std::string(entry) + std::string(between), 1500);
        return "- k: [" + entries + "end]\n  j: [" + entries + "]";
    };
    std::string one_line = read(text(" "));
    // Pins the start of the result, since two readings that failed alike would also be equal
    // below. The key j comes first because the writer sorts keys.
    EXPECT_EQ(one_line.substr(0, 57),
              "- j:\n    - x, y\n    - p, q\n    - - 1\n      - 2\n    - k: v");
    EXPECT_EQ(one_line, read(text("\n    ")));
    // The column is that of the second colon: 3 characters of "- [" and 5000 times 3 put x at
    // 15004, y at 15007 and the colon at 15008.
    EXPECT_EQ(read("- [" + repeat("1, ", 5000) + "x: y: z]"),
              "!decode failed: missing comma in flow sequence at line 1 column 15008");
    EXPECT_EQ(
        read("a:\n  - [" + repeat("\"q\", ", 3000) + "\n    b, " + repeat("c, ", 3000) + "]]"),
        "!decode failed: flow sequence with invalid extra closing bracket at line 3 column 9009");
}

TEST(YamlWriter, ScalarForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A string is quoted when its plain form could be taken for something else. That includes yes
    // and Off, though this reader takes a plain yes as text. -2^63 fits a signed 64-bit integer
    // and is written whole, while 2^63 does not and gets an exponent. Negative zero loses its
    // sign. A string of several lines becomes a block scalar unless it holds characters that need
    // escapes.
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
    // A set keeps the order it was given: 10 stays before 9.
    Value set = make_array(Kind::Set, {Value::number(10), Value::number(9), Value::string("a")});
    EXPECT_EQ(write(set), "- 10\n- 9\n- a");
    // A pair list is written as a mapping with sorted keys, and of repeated keys the first value
    // is kept: b is 1, not 3.
    Value pairs =
        make_pair_list({{"b", Value::number(1)}, {"a", Value::number(2)}, {"b", Value::number(3)}});
    EXPECT_EQ(write(pairs), "a: 2\nb: 1");
    Value nested = dict({
        {"list", make_cell(array({Value::number(1), make_cell(array({Value::number(2)})),
                                  make_cell(dict({{"k", Value::string("v")},
                                                  {"l", Value::string("x\ny\n")}}))}))},
        {"empty", make_cell(array({}))},
        {"none", make_cell(dict({}))},
        {" text", Value::string("  indented\nlines\n\n")},
        {"multi\nline key", Value::number(1)},
    });
    // In "|2+" the 2 states the indentation, because the first line of the text starts with spaces
    // that would otherwise be taken as part of it, and the plus keeps the blank line at the end. A
    // key of several lines cannot stand before a colon on one line, so it takes the "? " form.
    EXPECT_EQ(write(nested, true), "' text': |2+\n"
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
    // YAML limits a key written without "?" to 1024 characters; this one is longer.
    std::string long_key(1100, 'k');
    EXPECT_EQ(write(dict({{long_key, Value::number(1)}})), "? " + long_key + "\n: 1");
}

TEST(YamlWriter, NestingAndSelfContainingValuesStopAt128) {
    // One empty array and 127 wrappers make exactly 128 levels, the most that is written. The next
    // check adds one more.
    Value deep = array({});
    for (int i = 1; i < 128; ++i)
        deep = array({make_cell(deep)});
    EXPECT_EQ(write(deep).substr(0, 4), "- - ");
    EXPECT_EQ(write(array({make_cell(deep)})), "!encode failed: recursion limit exceeded");
    // The dict holds its own cell, so walking it would go on forever; the depth bound is what ends
    // it.
    Value cell = make_cell(dict({}));
    mutable_dict(cell_content(cell)).entries.insert_or_assign("self", cell);
    EXPECT_EQ(write(cell), "!encode failed: recursion limit exceeded");
    mutable_dict(cell_content(cell)).entries.clear(); // break the cycle
}

// Random values from parts that stress quoting, block scalars and number
// forms; each must read back to the same tree, pretty or not.
class ValueGenerator {
public:
    // Everything drawn follows from the seed, so the seed in a failure message rebuilds the value
    // under the same compiler and standard library. The distributions, and the order in which
    // arguments are evaluated, may differ under others.
    explicit ValueGenerator(uint32_t seed) : m_random(seed) {}

    // Below depth 4 all ten choices are open; from there on just the first six, which are null,
    // booleans, numbers and strings, so the recursion must end. Numbers and strings have two cases
    // each and come up twice as often as the others.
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
            // Keys are drawn freely and may repeat; a pair list keeps such repeats, which tests
            // how the writer settles them.
            if (pick(2))
                return make_cell(make_pair_list(std::move(pairs)));
            return make_cell(dict(std::move(pairs)));
        }
        }
    }

private:
    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap round to the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::vector<Value> items(int depth) {
        std::vector<Value> list;
        for (size_t i = pick(5); i > 0; --i)
            list.push_back(any(depth + 1));
        return list;
    }

    double number() {
        // Edge values for the number forms: both zeros, both sides of the signed 64-bit range, the
        // smallest positive double, the infinities, NaN, and a whole number above 2^53, where
        // doubles no longer hold every integer.
        static const double kSpecial[] = {0.0,
                                          -0.0,
                                          0.5,
                                          1e20,
                                          1.5e-7,
                                          1e-5,
                                          123.25,
                                          9223372036854775808.0,
                                          -9223372036854775808.0,
                                          1e308,
                                          5e-324,
                                          INFINITY,
                                          -INFINITY,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          1e16 + 2,
                                          0.1};
        switch (pick(3)) {
        case 0: return kSpecial[pick(std::size(kSpecial))];
        // The generator gives 32 bits, so these are whole numbers from 0 to 4294967295. The shift
        // spreads them over all sizes and stays below 64, from where it would be undefined.
        case 1: return static_cast<double>(static_cast<int64_t>(m_random()) >> pick(64));
        default:
            // Subtracting 20.0 and not 20 makes the exponent a double; in size_t a small pick
            // would wrap instead of going negative. The powers run from -20 to 19.
            return std::uniform_real_distribution<double>(-1e6, 1e6)(m_random) *
                   std::pow(10.0, pick(40) - 20.0);
        }
    }

    std::string text() {
        // Joined at random, the pieces form indicators, comments, document markers and texts that
        // look like other types. A NUL would end a C string early, so "<NUL>" stands in for it
        // until the loop swaps it.
        static const char* const kPieces[] = {
            " ",
            "  ",
            "\n",
            "\n\n",
            "\t",
            "\r",
            ":",
            ": ",
            "#",
            " #",
            "-",
            "- ",
            "?",
            "'",
            "\"",
            "\\",
            "a",
            "word",
            "0",
            "12",
            ".",
            "e",
            "\xC3\xA9",
            "\xC2\x85",
            "\xE2\x80\xA8",
            "\xEF\xBB\xBF",
            "<NUL>",
            "|",
            ">",
            "[",
            "]",
            "{",
            "}",
            ",",
            "~",
            "!",
            "&",
            "*",
            "%",
            "@",
            "`",
            "\xF0\x9F\x98\x80",
            "true",
            "null",
            "yes",
            "0x1F",
            "1e5",
            ".inf",
            "---",
            "...",
            "\x7F",
            "\x1B",
        };
        // The length is needed: without it the constructor would stop at the NUL and give an empty
        // string.
        static const std::string kNul("\0", 1);
        std::string out;
        // About one text in eight is empty; the others have 1 to 12 pieces.
        size_t count = pick(8) == 0 ? 0 : pick(12) + 1;
        for (size_t i = 0; i < count; ++i) {
            std::string_view piece = kPieces[pick(std::size(kPieces))];
            out += piece == "<NUL>" ? std::string_view(kNul) : piece;
        }
        // Now and then adds 1015 to 1034 letters, which puts keys on either side of the 1024
        // character limit.
        if (pick(60) == 0)
            out += std::string(1015 + pick(20), 'x');
        return out;
    }

    // Each draw moves this state on, so adding or removing one changes what every seed gives from
    // there on.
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
            ASSERT_FALSE(back.is_error())
                << "seed " << seed << ": " << back.error().message() << "\n"
                << text;
            // Compared as YAML trees and not as values, because the text does not record every
            // kind: a set or bag is written like an array, and binary like a string. NaN is among
            // the numbers drawn, so same_node has to take two NaNs as the same.
            Result<YamlNode> before = value_to_yaml(value);
            Result<YamlNode> after = value_to_yaml(back.value());
            ASSERT_TRUE(same_node(before.value(), after.value())) << "seed " << seed << ":\n"
                                                                  << text << "\nread back as:\n"
                                                                  << write(back.value(), true);
        }
    }
}

} // namespace
} // namespace tevo::stdlib::yaml
