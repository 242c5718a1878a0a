/*
 * Checks the lexer by writing all tokens of a source as one line of text and comparing it with the
 * expected line. A table of cases goes through describe(), which lexes the source and formats each
 * token with its kind, content and position, or returns the text of the lexical error instead.
 * Errors and good tokens can therefore be tested in the same way, and Eof at the end of each line
 * fixes where the lexer stopped. Positions are line and column from 1, with columns counted in
 * characters and not in bytes.
 */
#include "front/lexer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tevo {
namespace {

std::string describe_parts(const std::vector<token::TemplatePart>& parts) {
    std::string out = "[";
    for (const auto& part : parts) {
        // The text starts as "[", so a length above 1 means a part has already been written and a
        // space is due.
        if (out.size() > 1)
            out += ' ';
        out += fmt::format("{}{}:{}", part.kind == token::TemplatePart::Kind::Text ? 'T' : 'I',
                           part.line, part.text);
    }
    return out + "]";
}

// Needs the list as well as the token, because regex flags and template parts are looked up
// through the list.
std::string describe_token(const TokenList& list, const Token& token) {
    std::string payload;
    switch (token.kind) {
    case TokenKind::Eof: break;
    case TokenKind::BinaryString:
        // The unsigned type matters: a byte such as FF has to print as "ff" and must not turn into
        // a negative number where char is signed.
        for (unsigned char byte : token.text)
            payload += fmt::format("{}{:02x}", payload.empty() ? "" : " ", byte);
        payload = "(" + payload + ")";
        break;
    case TokenKind::Regex:
        // The parts are added only if there are any, so a regex without interpolation stays short:
        // "Regex(a|i)".
        payload = fmt::format("({}|{}){}", token.text, list.flags(token),
                              list.parts(token).empty() ? "" : describe_parts(list.parts(token)));
        break;
    case TokenKind::Template: payload = describe_parts(list.parts(token)); break;
    default: payload = fmt::format("({})", token.text); break;
    }
    return fmt::format("{}{}@{}:{}", token_kind_name(token.kind), payload, token.line,
                       token.column);
}

// The tokens of a source text, Eof included, as one line of text.
std::string describe(std::string_view source) {
    // An error replaces the whole line; tokens read before it are not shown.
    auto tokens = lex(source);
    if (tokens.is_error())
        return tokens.error().display();
    std::string out;
    for (const Token& token : tokens.value().tokens)
        out += (out.empty() ? "" : " ") + describe_token(tokens.value(), token);
    return out;
}

// Both members are C strings and end at the first NUL, so a source that contains one cannot go in
// a table.
struct Case {
    const char* source;
    const char* tokens;
};

// Prints the source with a failure, since the line reported is this one and not that of the case.
void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.source), c.tokens) << "source: " << c.source;
}

TEST(Lexer, PositionsWhiteSpaceAndComments) {
    // "\r\n" counts as one line break. A block from "=" and a word to "=cut" is skipped only if
    // the "=" stands at the start of a line; after spaces it is an operator. Blocks and comments
    // that are never closed run to the end without an error. Columns count characters: "é𝔸x" is 7
    // bytes long, yet Eof stands at column 4.
    expect_cases({
        {"", "Eof@1:1"},
        {"a\nb", "Identifier(a)@1:1 Identifier(b)@2:1 Eof@2:2"},
        {"\tx", "Identifier(x)@1:2 Eof@1:3"},
        {"\r\nx", "Identifier(x)@2:1 Eof@2:2"},
        {"#!/usr/bin/env tevo\nx", "Identifier(x)@2:1 Eof@2:2"},
        {"=begin\nany\nlines\n=cut here\ny", "Identifier(y)@5:1 Eof@5:2"},
        {"=cut\nz", "Identifier(z)@2:1 Eof@2:2"},
        {"=pod never closed\nx", "Eof@2:2"},
        {"  =begin", "Operator(=)@1:3 Identifier(begin)@1:4 Eof@1:9"},
        {"a // rest\nb", "Identifier(a)@1:1 Identifier(b)@2:1 Eof@2:2"},
        {"a /* x\ny */ b", "Identifier(a)@1:1 Identifier(b)@2:6 Eof@2:7"},
        {"a /* never closed", "Identifier(a)@1:1 Eof@1:18"},
        {"é𝔸x", "Identifier(é𝔸x)@1:1 Eof@1:4"},
        {"日本 ⊤ ⊥", "Identifier(日本)@1:1 Keyword(true)@1:4 Keyword(false)@1:6 Eof@1:7"},
    });
}

TEST(Lexer, IdentifiersAndKeywords) {
    // A question mark joins a word only where the language has such an operator: "and?" is one
    // keyword, but "mod?" is a keyword and an operator. A lone "_" is an operator, while "_x" is a
    // name. A superscript digit may continue a name but not start one, as the error for "¹x" below
    // shows.
    expect_cases({
        {"let x", "Keyword(let)@1:1 Identifier(x)@1:5 Eof@1:6"},
        {"_ _x __init _=",
         "Operator(_)@1:1 Identifier(_x)@1:3 Identifier(__init)@1:6 Operator(_=)@1:13 Eof@1:15"},
        {"x²", "Identifier(x²)@1:1 Eof@1:3"},
        {"^^.a", "Identifier(^^)@1:1 Operator(.)@1:3 Identifier(a)@1:4 Eof@1:5"},
        {"and? and ? mod?", "Keyword(and?)@1:1 Keyword(and)@1:6 Operator(?)@1:10 Keyword(mod)@1:12 "
                            "Operator(?)@1:15 Eof@1:16"},
        {"⊻? ↔? x?", "Operator(⊻?)@1:1 Operator(↔?)@1:4 Identifier(x)@1:7 Operator(?)@1:8 Eof@1:9"},
        {"true null Let", "Keyword(true)@1:1 Keyword(null)@1:6 Identifier(Let)@1:11 Eof@1:14"},
    });
}

TEST(Lexer, Numbers) {
    // Prefixed integers are turned into decimal text, 0x1F into 31, while decimal literals keep
    // their spelling, even 007. A prefix without a valid digit is no error: "0xg" is the number 0
    // and the name xg. Only a capital E starts an exponent, and only with digits after it, so
    // "1.5e3" gives 1.5 and e3. The longest case, 32 hex digits F, is 2^128 - 1, the largest value
    // of 128 bits.
    expect_cases({
        {"0x1F 0b101 0o17", "Number(31)@1:1 Number(5)@1:6 Number(15)@1:12 Eof@1:16"},
        {"0x", "Number(0)@1:1 Identifier(x)@1:2 Eof@1:3"},
        {"0xg", "Number(0)@1:1 Identifier(xg)@1:2 Eof@1:4"},
        {"0b2", "Number(0)@1:1 Identifier(b2)@1:2 Eof@1:4"},
        {"0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "Number(340282366920938463463374607431768211455)@1:1 Eof@1:35"},
        {"1.5E+3 1.5e3", "Number(1.5E+3)@1:1 Number(1.5)@1:8 Identifier(e3)@1:11 Eof@1:13"},
        {"1.x 1.2.3", "Number(1)@1:1 Operator(.)@1:2 Identifier(x)@1:3 Number(1.2)@1:5 "
                      "Operator(.)@1:8 Number(3)@1:9 Eof@1:10"},
        {"2E 2E- 007", "Number(2)@1:1 Identifier(E)@1:2 Number(2)@1:4 Identifier(E)@1:5 "
                       "Operator(-)@1:6 Number(007)@1:8 Eof@1:11"},
        {".5 12px", "Operator(.)@1:1 Number(5)@1:2 Number(12)@1:4 Identifier(px)@1:6 Eof@1:8"},
    });
}

// Integers wider than 128 bits read as the nearest double, written exactly.
TEST(Lexer, WidePrefixedIntegersReadAsTheNearestDouble) {
    // A double keeps 53 bits. In the third case those are all ones and the rest is exactly half:
    // the last kept bit is odd, so the value goes up to 2^133. In the fourth the kept bits end in
    // hex e, which is even, and the half is dropped.
    expect_cases({
        {"0x100000000000000000000000000000000",
         "Number(340282366920938463463374607431768211456)@1:1 Eof@1:36"},
        // 2^129 + 1 is not representable: it rounds down to 2^129.
        {"0x200000000000000000000000000000001",
         "Number(680564733841876926926749214863536422912)@1:1 Eof@1:36"},
        // Halfway between two doubles rounds to the even mantissa: up, then down.
        {"0x1fffffffffffff80000000000000000000",
         "Number(10889035741470030830827987437816582766592)@1:1 Eof@1:37"},
        {"0x1ffffffffffffe80000000000000000000",
         "Number(10889035741470028412976348208558233354240)@1:1 Eof@1:37"},
    });
    std::string huge = "0x1" + std::string(256, '0'); // 2^1024 overflows a double
    // No double can hold the value, so the token carries a number that is itself out of range. The
    // column still follows the source: 259 characters, then Eof.
    EXPECT_EQ(describe(huge), "Number(1E999)@1:1 Eof@1:260");
}

TEST(Lexer, Operators) {
    // The longest operator wins: "<=>" is one token, not "<=" and ">". Sequences the language does
    // not know fall apart, so "=>" gives "=" and ">", and "&&" gives two "&". The arrow "→" is
    // stored under its ASCII spelling "->", while signs such as "≤" keep their own.
    expect_cases({
        {"a<=>b", "Identifier(a)@1:1 Operator(<=>)@1:2 Identifier(b)@1:5 Eof@1:6"},
        {"**= ?:= .( ⊂⊃ <<< >>> ...",
         "Operator(**=)@1:1 Operator(?:=)@1:5 Operator(.()@1:9 Operator(⊂⊃)@1:12 "
         "Operator(<<<)@1:15 Operator(>>>)@1:19 Operator(...)@1:23 Eof@1:26"},
        {"→ => && !~", "Operator(->)@1:1 Operator(=)@1:3 Operator(>)@1:4 Operator(&)@1:6 "
                       "Operator(&)@1:7 Operator(!)@1:9 Operator(~)@1:10 Eof@1:11"},
        {"≤≥≠≡≢ ∈∉ ⌊x⌋", "Operator(≤)@1:1 Operator(≥)@1:2 Operator(≠)@1:3 Operator(≡)@1:4 "
                         "Operator(≢)@1:5 Operator(∈)@1:7 Operator(∉)@1:8 Operator(⌊)@1:10 "
                         "Identifier(x)@1:11 Operator(⌋)@1:12 Eof@1:13"},
        {"( ) , ; [ ] { }", "Punct(()@1:1 Punct())@1:3 Punct(,)@1:5 Punct(;)@1:7 Punct([)@1:9 "
                            "Punct(])@1:11 Punct({)@1:13 Punct(})@1:15 Eof@1:16"},
        {"«»×÷▷◁", "Operator(«)@1:1 Operator(»)@1:2 Operator(×)@1:3 Operator(÷)@1:4 "
                   "Operator(▷)@1:5 Operator(◁)@1:6 Eof@1:7"},
    });
}

TEST(Lexer, SlashDividesOrOpensARegex) {
    // The token before a slash decides. After a name, a number or a closing parenthesis a value is
    // complete, so the slash divides. At the start, or after an operator, a comma, an opening
    // parenthesis or a keyword such as return, a value is still to come and the slash opens a
    // regex.
    expect_cases({
        {"a / b", "Identifier(a)@1:1 Operator(/)@1:3 Identifier(b)@1:5 Eof@1:6"},
        {"1/2", "Number(1)@1:1 Operator(/)@1:2 Number(2)@1:3 Eof@1:4"},
        {"(a)/2",
         "Punct(()@1:1 Identifier(a)@1:2 Punct())@1:3 Operator(/)@1:4 Number(2)@1:5 Eof@1:6"},
        {"x /= 2", "Identifier(x)@1:1 Operator(/=)@1:3 Number(2)@1:6 Eof@1:7"},
        {"/a/", "Regex(a|)@1:1 Eof@1:4"},
        {"x = /a/", "Identifier(x)@1:1 Operator(=)@1:3 Regex(a|)@1:5 Eof@1:8"},
        {"return /a/i", "Keyword(return)@1:1 Regex(a|i)@1:8 Eof@1:12"},
        {"f(/a/, /b/)", "Identifier(f)@1:1 Punct(()@1:2 Regex(a|)@1:3 Punct(,)@1:6 Regex(b|)@1:8 "
                        "Punct())@1:11 Eof@1:12"},
    });
}

TEST(Lexer, StringLiterals) {
    // The same escape means different things: "\xFF" in a text string is the character U+00FF, but
    // in a binary string the single byte FF. Triple quotes take everything literally, including
    // line breaks. A backslash there does not protect a quote, so '''a\''' ends right after the
    // backslash and holds the bytes 61 5c.
    expect_cases({
        {"\"\" x", "String()@1:1 Identifier(x)@1:4 Eof@1:5"},
        {"\"\"\"\"\"\"", "String()@1:1 Eof@1:7"},
        {"\"a\\u0041\\x41\\n\\t\\r\\\"\\$\\'\\/\\\\\\`\"",
         "String(aAA\n\t\r\"$'/\\`)@1:1 Eof@1:32"},
        {"\"\\xFF\"", "String(ÿ)@1:1 Eof@1:7"},
        {"\"é\"", "String(é)@1:1 Eof@1:4"},
        {"\"\"\"a\\n\"b'\nc\"\"\" x", "String(a\\n\"b'\nc)@1:1 Identifier(x)@2:6 Eof@2:7"},
        {"'\\xFF' 'é' '\\n'",
         "BinaryString(ff)@1:1 BinaryString(c3 a9)@1:8 BinaryString(0a)@1:12 Eof@1:16"},
        {"'''a\\''' x", "BinaryString(61 5c)@1:1 Identifier(x)@1:10 Eof@1:11"},
    });
}

TEST(Lexer, TemplateLiterals) {
    // An interpolation is kept as source text with the line it starts on, not as tokens. To find
    // its closing brace the lexer has to step over inner braces, strings, templates and comments:
    // the "}" in f("}") or after "//" does not end it. Line breaks are allowed inside an
    // interpolation but not in the text of a single-backtick template, hence the error at 2:3.
    expect_cases({
        {"`a ${x} b`", "Template[T1:a  I1:x T1: b]@1:1 Eof@1:11"},
        {"`${x}`", "Template[I1:x]@1:1 Eof@1:7"},
        {"``", "Template[]@1:1 Eof@1:3"},
        {"`${a}${b}`", "Template[I1:a I1:b]@1:1 Eof@1:11"},
        {"`$5 \\u0041`", "Template[T1:$5 A]@1:1 Eof@1:12"},
        {"`${f(\"}\")}`", "Template[I1:f(\"}\")]@1:1 Eof@1:12"},
        {"`${ `in ${y}` }`", "Template[I1: `in ${y}` ]@1:1 Eof@1:17"},
        {"`${ {a: 1} }`", "Template[I1: {a: 1} ]@1:1 Eof@1:14"},
        {"`${ x // }\n}`", "Template[I1: x // }\n]@1:1 Eof@2:3"},
        {"`${\nx}\nb`", "lex error at 2:3: unterminated template literal"},
        {"```a`b\\c\n``d${x}```", "Template[T1:a`b\\c\n``d I2:x]@1:1 Eof@2:11"},
    });
}

TEST(Lexer, RegexLiterals) {
    // A slash inside a character class does not end the regex, and an escaped one keeps its
    // backslash, since the pattern is passed on unchanged. With an interpolation the token holds
    // both the full pattern and its parts, also when "${x}" stands inside a class.
    expect_cases({
        {"/a[/]b/i", "Regex(a[/]b|i)@1:1 Eof@1:9"},
        {"/a\\/b/", "Regex(a\\/b|)@1:1 Eof@1:7"},
        {"/x/gim", "Regex(x|gim)@1:1 Eof@1:7"},
        {"/a${n}b/", "Regex(a${n}b|)[T1:a I1:n T1:b]@1:1 Eof@1:9"},
        {"/a\nb/", "Regex(a\nb|)@1:1 Eof@2:3"},
        {"/[${x}]/", "Regex([${x}]|)[T1:[ I1:x T1:]]@1:1 Eof@1:9"},
    });
}

// Every lexical error, with its exact display text and position.
TEST(Lexer, Errors) {
    // The position depends on what went wrong. A string cut off by a line break is reported at the
    // break, 1:5 for "abc, but one cut off by the end of the source at its opening quote. A bad
    // escape is reported at the character after the backslash, and an open interpolation right
    // after its "${".
    expect_cases({
        {"a # b", "lex error at 1:3: unexpected character '#'"},
        {"$x", "lex error at 1:1: unexpected character '$'"},
        {"a % b", "lex error at 1:3: unexpected character '%'"},
        {"x\xc2\xa0y", "lex error at 1:2: unexpected character '\xc2\xa0'"},
        {"¹x", "lex error at 1:1: unexpected character '¹'"},
        {"\"abc\ndef\"", "lex error at 1:5: unterminated string literal"},
        {"x \"abc", "lex error at 1:3: unterminated string literal"},
        {"\"\"\"abc", "lex error at 1:1: unterminated triple-quoted string literal"},
        {"'ab\n'", "lex error at 1:4: unterminated binary string literal"},
        {"x 'ab", "lex error at 1:3: unterminated binary string literal"},
        {"'''ab", "lex error at 1:1: unterminated triple-quoted binary string literal"},
        {"`ab\n`", "lex error at 1:4: unterminated template literal"},
        {"x `ab", "lex error at 1:3: unterminated template literal"},
        {"```ab``", "lex error at 1:1: unterminated triple-backtick template literal"},
        {"`a ${x", "lex error at 1:6: unterminated template interpolation"},
        {"`${ \"ab }`", "lex error at 1:5: unterminated quoted section in template literal"},
        {"x = /ab", "lex error at 1:5: unterminated regex literal"},
        {"/ab\\", "lex error at 1:1: unterminated regex literal"},
        {"\"\\q\"", "lex error at 1:3: invalid string escape"},
        {"`\\q`", "lex error at 1:3: invalid template literal escape"},
        {"'\\q'", "lex error at 1:3: invalid binary string escape"},
        {"\"\\uD800\"", "lex error at 1:3: invalid Unicode escape"},
        {"\"\\u12\"", "lex error at 1:3: invalid \\u escape"},
        {"\"\\xG1\"", "lex error at 1:3: invalid \\x escape"},
        {"'\\x1'", "lex error at 1:3: invalid \\x escape"},
        {"'\\u0041'", "lex error at 1:3: Unicode escapes are not supported in binary strings"},
        {"\"\\", "lex error at 1:3: unterminated string escape"},
        {"`\\", "lex error at 1:3: unterminated template literal escape"},
        {"'\\", "lex error at 1:3: unterminated binary string escape"},
    });
}

TEST(Lexer, NulBytesAreCharactersToo) {
    // Built with a length, because a literal would end at the NUL. For the same reason these
    // sources go to describe() directly and not through the table.
    const std::string nul(1, '\0');
    EXPECT_EQ(describe("a" + nul + "b"), "lex error at 1:2: unexpected character '" + nul + "'");
    // Inside a string a NUL is ordinary content, takes one column and stays in the token.
    EXPECT_EQ(describe("\"a" + nul + "b\""), "String(a" + nul + "b)@1:1 Eof@1:6");
}

TEST(Lexer, DeeplyNestedTemplatesFailCleanly) {
    std::string source;
    for (int i = 0; i < 100000; ++i)
        source += "`${";
    EXPECT_EQ(describe(source).rfind("lex error at 1:", 0), 0u);
}

TEST(Lexer, FirstLineOffsetsPositions) {
    auto tokens = lex("a\nb", 7);
    ASSERT_FALSE(tokens.is_error());
    EXPECT_EQ(tokens.value().tokens[0].line, 7u);
    EXPECT_EQ(tokens.value().tokens[1].line, 8u);
}

} // namespace
} // namespace tevo
