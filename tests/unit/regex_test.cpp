// Regular expressions: the pattern dialect, the "contains no match" form,
// the iteration rules, the match operator's results and the per-runtime
// cache.

#include "front/entry.h"
#include "runtime/regex/regex.h"
#include "runtime/runtime_inner.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

// A pattern that does not compile is reported here and comes back as null. The tests that keep the
// pointer assert it before they dereference it, so one bad pattern fails its own test instead of
// crashing the binary.
std::shared_ptr<const CompiledRegex> compiled(std::string_view pattern,
                                              std::string_view flags = "") {
    auto result = CompiledRegex::compile(pattern, CompiledRegex::options_for_flags(flags));
    EXPECT_FALSE(result.is_error()) << pattern << ": " << result.error().display();
    return result.is_error() ? nullptr : result.release_value();
}

// Every match of the iteration as "start-end:text".
std::vector<std::string> successive(const CompiledRegex& regex, std::string_view subject) {
    std::vector<std::string> found;
    // One captures object serves the whole walk: next() fills it again for each match and returns
    // false at the end, so the offsets and text are copied out before the next call. Offsets count
    // bytes, not characters, which is why the empty match after "é" is at 2.
    RegexCaptures captures;
    RegexMatches matches(regex, subject);
    while (matches.next(captures))
        found.push_back(std::to_string(captures[0].start) + "-" + std::to_string(captures[0].end) +
                        ":" + std::string(captures[0].text(subject)));
    return found;
}

// Quotes the Strings, so that empty captures show.
std::string describe(const Value& value) {
    // Goes down into nested arrays, so the result of a "g" match shows as [["1"], ["2"]].
    if (value.is(Kind::Array)) {
        std::string out = "[";
        for (size_t i = 0; i < array_items(value).size(); ++i)
            out += (i ? ", " : "") + describe(array_items(value)[i]);
        return out + "]";
    }
    if (value.is_string())
        return "\"" + std::string(value.text()) + "\"";
    // The other kinds keep their own text, so a failed match shows as a bare false and cannot be
    // mistaken for the String "false".
    return value.render();
}

using testing::runtime_at_level;

// A "(?<" opens a named group only outside a class, outside \Q...\E, after an unescaped
// parenthesis and before a name. In the \Q case the same five bytes stand twice: the quoted ones
// are left alone and those after \E gain their "P". Rewriting a literal "(?<" would change what
// the pattern matches.
TEST(RegexSyntax, NamedGroupsBecomeTheEngineSpellingOnlyWhereTheyAreSyntax) {
    struct Case {
        std::string_view pattern, expected;
    };
    for (const Case& c : {
             Case{"(?<year>\\d+)-(?<m>\\d+)", "(?P<year>\\d+)-(?P<m>\\d+)"},
             Case{"\\(?<a>", "\\(?<a>"},               // an optional literal parenthesis
             Case{"[(?<]x", "[(?<]x"},                 // inside a class
             Case{"[]x(?<]", "[]x(?<]"},               // "]" first is a class member
             Case{"[[:alpha:](?<]", "[[:alpha:](?<]"}, // a named class does not end the class
             Case{"\\Q(?<n>\\E(?<n>a)", "\\Q(?<n>\\E(?P<n>a)"},
             Case{"(?<=a)(?<!b)", "(?<=a)(?<!b)"}, // look-behind stays and fails in the engine
             Case{"(?P<n>a)", "(?P<n>a)"},
         })
        EXPECT_EQ(regex_syntax::translate(c.pattern), c.expected) << c.pattern;
}

TEST(RegexSyntax, TheAbsenceFormIsTheWholePatternWithABalancedBody) {
    struct Case {
        std::string_view pattern;
        // No value means the pattern is not the absence form. An empty body is something else:
        // "^(?!.*)" has the form, with nothing after ".*".
        std::optional<std::string_view> body;
    };
    // The body runs from after ".*" to the parenthesis that closes the look-ahead, which must be
    // the last byte. Finding it takes a count of the open groups that passes over classes and
    // escapes: the ")" in "[)]" and in "\\)" closes nothing. In "^(?!.*(a)" the single ")" closes
    // the inner group, so the look-ahead stays open and there is no body.
    for (const Case& c : {
             Case{"^(?!.*foo)", "foo"},
             Case{"^(?!.*)", ""},
             Case{"^(?!.*(a|b)+\\d)", "(a|b)+\\d"},
             Case{"^(?!.*[)])", "[)]"},
             Case{"^(?!.*\\))", "\\)"},
             Case{"^(?!.*a)(b)", std::nullopt}, // the look-ahead ends before the last byte
             Case{"^(?!.*a)b", std::nullopt},
             Case{"^(?!.*(a)", std::nullopt}, // never closes
             Case{"^(?!.*", std::nullopt},
             Case{"x^(?!.*a)", std::nullopt},
         })
        EXPECT_EQ(regex_syntax::absence_body(c.pattern), c.body) << c.pattern;
}

TEST(CompiledRegex, NamedGroupsAreNumberedWithTheOthers) {
    auto regex = compiled("(a)(?<word>b)(c)");
    ASSERT_TRUE(regex);
    // Group 0, the whole match, is not in the count, though captures[0] holds it. Named and plain
    // groups share one numbering by opening parenthesis, so "word" is 2 between its two unnamed
    // neighbours.
    EXPECT_EQ(regex->group_count(), 3u);
    EXPECT_EQ(regex->group_index("word"), 2u);
    EXPECT_EQ(regex->group_index("other"), std::nullopt);
}

// The start position limits where a match may begin, but assertions still see the text before it,
// and offsets are relative to the whole subject. Passing the engine a cut-off tail instead would
// make "\\b" and "^" hold at the cut.
TEST(CompiledRegex, SearchesFromAPositionWithTheEarlierTextAsContext) {
    auto word = compiled("\\bx");
    auto start = compiled("^a");
    ASSERT_TRUE(word && start);
    RegexCaptures captures;
    ASSERT_TRUE(word->find("ax x", 1, captures));
    EXPECT_EQ(captures[0].start, 3u); // the x at 1 is inside a word
    EXPECT_FALSE(start->find("aaa", 1, captures));
    // A start beyond the end of the text, here 4 in a text of length 3, is simply no match.
    EXPECT_FALSE(start->find("aaa", 4, captures));
}

TEST(CompiledRegex, IterationSkipsAnEmptyMatchRightAfterTheLastMatch) {
    struct Case {
        std::string_view pattern, subject;
        std::vector<std::string> matches;
    };
    // Traced for "\\d*" on "a1b2": empty at 0, then "1" at 1-2. The empty match at 2 touches the
    // end of that one and is dropped, "2" follows at 3-4, and the empty match at 4 is dropped for
    // the same reason. For "a|" on "baa" the empty match at 3 goes likewise, while the adjacent
    // "a" at 2-3 stays because it is not empty.
    for (const Case& c : {
             Case{"\\d*", "a1b2", {"0-0:", "1-2:1", "3-4:2"}},
             Case{"", "ab", {"0-0:", "1-1:", "2-2:"}},
             Case{"", "é", {"0-0:", "2-2:"}}, // an empty match never splits a character
             Case{"^a", "aaa", {"0-1:a"}},
             Case{"a|", "baa", {"0-0:", "1-2:a", "2-3:a"}},
             Case{"z", "abc", {}},
         }) {
        auto regex = compiled(c.pattern);
        ASSERT_TRUE(regex);
        EXPECT_EQ(successive(*regex, c.subject), c.matches) << c.pattern << " on " << c.subject;
    }
}

TEST(CompiledRegex, TheAbsenceFormMatchesTheEmptyStartOfATextWithoutX) {
    auto digits = compiled("^(?!.*\\d+)");
    // The flags apply to the text that must be absent, so with "i" a "FOO" in the subject counts
    // as "foo".
    auto folded = compiled("^(?!.*foo)", "i");
    // An empty X is found in any text, even the empty one, so this form can never match.
    auto nothing = compiled("^(?!.*)");
    ASSERT_TRUE(digits && folded && nothing);
    RegexCaptures captures;

    EXPECT_TRUE(digits->is_absence_form());
    EXPECT_TRUE(digits->matches("abc"));
    EXPECT_TRUE(digits->matches(""));
    EXPECT_FALSE(digits->matches("ab\nc7")); // X is searched across line breaks
    EXPECT_TRUE(digits->find("abc", 0, captures));
    EXPECT_TRUE(captures[0].matched && captures[0].empty() && captures[0].start == 0);
    EXPECT_FALSE(digits->find("abc", 1, captures)); // nowhere but at the start
    // The form can match at position 0 alone, so the iteration yields one empty match and stops.
    EXPECT_EQ(successive(*digits, "abc"), std::vector<std::string>{"0-0:"});
    EXPECT_EQ(successive(*digits, "a1"), std::vector<std::string>{});

    EXPECT_FALSE(folded->matches("xFOOx"));
    EXPECT_TRUE(folded->matches("fo o"));
    EXPECT_FALSE(nothing->matches(""));
    EXPECT_FALSE(nothing->matches("abc"));
}

TEST(CompiledRegex, Latin1PatternsMatchBytes) {
    auto options = CompiledRegex::Options{false, CompiledRegex::Encoding::Latin1};
    auto any = CompiledRegex::compile(".", options).release_value();
    auto high = CompiledRegex::compile("\\xff+", options).release_value();
    // The same two bytes are one character when the pattern is read as UTF-8, the default the next
    // line checks, and two under Latin1.
    EXPECT_EQ(successive(*any, "\xC3\xA9").size(), 2u); // two bytes, two characters
    EXPECT_EQ(successive(*compiled("."), "\xC3\xA9").size(), 1u);
    RegexCaptures captures;
    // The byte 0xFF never occurs in valid UTF-8. Under Latin1 "\\xff" stands for that single byte,
    // and the match covers both of them.
    ASSERT_TRUE(high->find(std::string_view("a\xFF\xFF", 3), 0, captures));
    EXPECT_EQ(captures[0].start, 1u);
    EXPECT_EQ(captures[0].end, 3u);
}

TEST(CompiledRegex, RejectedPatternsReportTheEngineDescription) {
    struct Case {
        std::string_view pattern, message;
    };
    // Case holds only views, so the string has to be complete before the table is built and must
    // outlive it.
    std::string huge;
    for (int i = 0; i < 3; ++i)
        huge += "[\\p{L}\\p{N}]{1000}";
    // The look-ahead cases that are not the absence form reach the engine as they stand, and it
    // names "(?!" as the operator it rejects. The same goes for look-behind, which translate()
    // leaves alone. The last case fails on the size of the compiled pattern, not on its syntax.
    for (const Case& c : {
             Case{"(a", "runtime error: invalid regexp: missing ): (a"},
             Case{"(?<=a)b", "runtime error: invalid regexp: invalid perl operator: (?<"},
             Case{"^(?!.*a)b", "runtime error: invalid regexp: invalid perl operator: (?!"},
             Case{"^(?!.*(a)", "runtime error: invalid regexp: invalid perl operator: (?!"},
             Case{"^(?!.*a(b)", "runtime error: invalid regexp: invalid perl operator: (?!"},
             Case{"\\1", "runtime error: invalid regexp: invalid escape sequence: \\1"},
             Case{huge, "runtime error: invalid regexp: pattern too large - compile failed"},
         }) {
        auto result = CompiledRegex::compile(c.pattern, {});
        ASSERT_TRUE(result.is_error()) << c.pattern;
        EXPECT_EQ(result.error().display(), c.message);
    }
}

TEST(MatchOperator, GivesFalseOrTheCapturedTexts) {
    struct Case {
        std::string_view subject;
        Value operand;
        std::string_view expected;
    };
    Runtime runtime = runtime_at_level(2);
    // Without "g" the result is one flat array, the whole match followed by its groups, with ""
    // for a group that took no part. With "g" it holds one such array per match: "(\\d)(x)?" on
    // "a1b22" gives three. No match is false in both forms. The absence form differs: it gives a
    // flat [""] even with "g", and the groups inside X, as in "(x)(y)?", add no entries.
    for (const Case& c : {
             Case{"abc", Value::regexp("b(x)?", ""), R"(["b", ""])"},
             Case{"abc", Value::regexp("z", ""), "false"},
             Case{"abc", Value::regexp("(a)(b)", ""), R"(["ab", "a", "b"])"},
             Case{"abc", Value::regexp("(?<first>a)(b)", ""), R"(["ab", "a", "b"])"},
             Case{"a1b2", Value::regexp("\\d", "g"), R"([["1"], ["2"]])"},
             Case{"a1b22", Value::regexp("(\\d)(x)?", "g"),
                  R"([["1", "1", ""], ["2", "2", ""], ["2", "2", ""]])"},
             Case{"a1b2", Value::regexp("z", "g"), "false"},
             Case{"abc", Value::regexp("B", "i"), R"(["b"])"},
             Case{"abc", Value::regexp("B", ""), "false"},
             Case{"aBAb", Value::regexp("b", "gi"), R"([["B"], ["b"]])"},
             Case{"aBAb", Value::regexp("b", "ig"), R"([["B"], ["b"]])"},
             Case{"abc", Value::regexp("b", "x"), R"(["b"])"},
             Case{"ÉTÉ", Value::regexp("é+", "gi"), R"([["É"], ["É"]])"},
             Case{"abc", Value::string("a.c"), R"(["abc"])"}, // a text operand is a pattern
             Case{"x3", Value::number(3), R"(["3"])"},
             Case{"abc", Value(), R"([""])"},
             Case{"x\nfoo", Value::regexp("^(?!.*foo)", ""), "false"},
             Case{"bar", Value::regexp("^(?!.*foo)", ""), R"([""])"},
             Case{"", Value::regexp("^(?!.*foo)", ""), R"([""])"},
             Case{"a FOO", Value::regexp("^(?!.*foo)", "i"), "false"},
             Case{"a FOO", Value::regexp("^(?!.*foo)", ""), R"([""])"},
             Case{"f.o", Value::regexp("^(?!.*f.o)", ""), "false"},
             Case{"fxo", Value::regexp("^(?!.*f.o)", ""), "false"}, // X is a pattern, not a text
             Case{"abc", Value::regexp("^(?!.*)", ""), "false"},
             Case{"bar", Value::regexp("^(?!.*(x)(y)?)", ""), R"([""])"},
             Case{"bar", Value::regexp("^(?!.*foo)", "g"), R"([""])"},
         }) {
        // A failure is an error and not a false result, so the two are checked apart.
        auto result = runtime.eval_regex_match(c.subject, c.operand);
        ASSERT_FALSE(result.is_error()) << c.operand.render() << ": " << result.error().display();
        EXPECT_EQ(describe(result.value()), c.expected) << c.subject << " ~ " << c.operand.render();
    }
}

TEST(MatchOperator, OperandsWithoutTextAndBadPatternsFail) {
    Runtime runtime = runtime_at_level(0);
    struct Case {
        Value operand;
        std::string_view message;
    };
    // The first two operands fail before there is a pattern, since their kinds do not coerce to
    // text. The last two fail in the compiler, and a bad pattern gives the same kind of error
    // whether it came as a regular expression or as a String.
    for (const Case& c : {
             Case{Value::binary(std::string_view("ab")),
                  "runtime error: cannot coerce BinaryString to String"},
             Case{make_array(Kind::Array, {}), "runtime error: cannot coerce Array to String"},
             Case{Value::regexp("(", "g"), "runtime error: invalid regexp: missing ): ("},
             Case{Value::string("a)"), "runtime error: invalid regexp: unexpected ): a)"},
         }) {
        auto result = runtime.eval_regex_match("ab", c.operand);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().display(), c.message);
    }
}

TEST(MatchOperator, ReadsOperandsThroughSharedCells) {
    Runtime runtime = runtime_at_level(2);
    // A cell is looked through to the value it holds; pattern and flags both come from the Regexp
    // inside.
    auto operand = runtime.coerce_regex_operand(make_cell(Value::regexp("a", "gi")));
    ASSERT_FALSE(operand.is_error());
    EXPECT_EQ(operand.value().pattern, "a");
    EXPECT_EQ(operand.value().flags, "gi");
    auto result = runtime.eval_regex_match("xA", make_cell(Value::string("a")));
    // A text operand brings no flags, so "a" does not match the "A" in "xA".
    EXPECT_EQ(describe(result.value()), "false");
}

TEST(RegexCache, KeysByPatternAndFlagsTextAtEveryLevel) {
    for (uint8_t level : {0, 2}) {
        Runtime runtime = runtime_at_level(level);
        auto& cache = runtime.inner().regexp_cache;
        auto first = runtime.compile_regex("a+", "i").release_value();
        // Compares the shared pointers, not the patterns: equal means the cache returned the same
        // compiled object. While first holds that object, a new compilation cannot land at its
        // address.
        EXPECT_EQ(runtime.compile_regex("a+", "i").release_value(), first);
        EXPECT_NE(runtime.compile_regex("a+", "ii").release_value(), first);
        EXPECT_NE(runtime.compile_regex("a+", "").release_value(), first);
        // "ab" with flags "" and "a" with flags "b" must not share a key.
        auto ab = runtime.compile_regex("ab", "").release_value();
        EXPECT_NE(runtime.compile_regex("a", "b").release_value(), ab);
        EXPECT_TRUE(runtime.compile_regex("(", "").is_error());
        // The five are "a+" with "i", "ii" and "", then "ab" with "" and "a" with "b". The
        // repeated request added nothing.
        EXPECT_EQ(cache.size(), 5u); // a failure stores nothing
    }
}

TEST(RegexCache, StaysBoundedAndKeepsWhatIsInUse) {
    Runtime runtime = runtime_at_level(1);
    auto& cache = runtime.inner().regexp_cache;
    auto kept = runtime.compile_regex("kept", "").release_value();
    // Ten times the generation size in distinct patterns, so the cache must drop entries many
    // times over while the loop runs.
    for (int i = 0; i < 10 * static_cast<int>(RegexCache::kGenerationSize); ++i) {
        ASSERT_FALSE(runtime.compile_regex("p" + std::to_string(i), "").is_error());
        // Asking for "kept" in each round is what marks it as in use. The local pointer keeps the
        // first object alive, so an entry dropped and compiled again would show as a different
        // address.
        EXPECT_EQ(runtime.compile_regex("kept", "").release_value(), kept);
        EXPECT_LE(cache.size(), 2 * RegexCache::kGenerationSize);
    }
}

// With pass 4 on, every keyed literal is compiled when it is evaluated, so
// an invalid literal that nothing matches fails at level 2 only.
TEST(RegexCache, AnInvalidKeyedLiteralFailsWhenEvaluatedOnlyWithPassFour) {
    // Parsing accepts the unclosed group, because the parser does not compile the pattern. The
    // literal points into the parsed tree, which must stay alive for both evaluations.
    auto parsed = parse_expression_with_source_file("/a(/i", std::nullopt).release_value();
    auto* literal = ast::as<ast::RegexLiteral>(parsed.expression);
    // The key is set by hand on a tree no pass has touched, so both runtimes evaluate the same
    // keyed literal and differ in their level alone.
    literal->cache_key = "2:a(:i";
    EnvRef scope = Environment::make({});

    Runtime plain = runtime_at_level(0);
    // Level 0 ignores the key and yields a Regexp value that only carries the pattern and flags,
    // so the bad pattern goes unnoticed here.
    auto value = plain.eval_expression(literal, scope);
    ASSERT_FALSE(value.is_error()) << value.error().display();
    EXPECT_EQ(value.value().regexp().pattern, "a(");
    EXPECT_EQ(value.value().regexp().flags, "i");

    Runtime optimised = runtime_at_level(2);
    auto failed = optimised.eval_expression(literal, scope);
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().display(), "runtime error: invalid regexp: missing ): a(");
}

} // namespace
} // namespace tevo
