/*
 * Checks how a TevoCoreError turns into text and how TRY hands one up through functions that
 * return a Result. The error tests build errors of several kinds, read their display text and see
 * what a source file or a token changes in it. The Result test calls small helpers nested in each
 * other, where half makes the error and its callers pass it on.
 */
#include "common/result.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tevo {
namespace {

using Kind = TevoCoreError::Kind;

TEST(TevoCoreError, DisplaysEachVariant) {
    EXPECT_EQ(TevoCoreError::lex("x", 1, 1).with_source_file("a").display(),
              "lex error at a:1:1: x");
    EXPECT_EQ(TevoCoreError::lex("unexpected character '$'", 2, 5).display(),
              "lex error at 2:5: unexpected character '$'");
    EXPECT_EQ(TevoCoreError::positioned(Kind::Parse, "m", 3, 4).display(), "parse error at 3:4: m");
    EXPECT_EQ(
        TevoCoreError::positioned(Kind::IncompleteParse, "m", 3, 4).with_source_file("f").display(),
        "incomplete parse error at f:3:4: m");
    // A semantic error is made from a line alone and shows column 1.
    EXPECT_EQ(TevoCoreError::semantic("m", 7).display(), "semantic error at 7:1: m");
    EXPECT_EQ(TevoCoreError::thrown("TypeException: bad").display(),
              "uncaught exception: TypeException: bad");
    // An empty message leaves the prefix with its trailing space, while a cli error below has no
    // prefix.
    EXPECT_EQ(TevoCoreError::runtime("").display(), "runtime error: ");
    EXPECT_EQ(TevoCoreError::cli("bare words").display(), "bare words");
    EXPECT_EQ(TevoCoreError::io(ENOENT).display(),
              "io error: No such file or directory (os error 2)");
}

TEST(TevoCoreError, SourceFileAttachment) {
    // An absent name changes nothing.
    EXPECT_EQ(TevoCoreError::lex("x", 1, 2).with_source_file(std::nullopt).display(),
              "lex error at 1:2: x");
    // The innermost attachment wins.
    EXPECT_EQ(TevoCoreError::lex("x", 1, 2).with_source_file("a").with_source_file("b").display(),
              "lex error at a:1:2: x");
    // Only positioned variants take a file.
    std::vector<TevoCoreError> unpositioned;
    unpositioned.push_back(TevoCoreError::runtime("r"));
    unpositioned.push_back(TevoCoreError::thrown("t"));
    unpositioned.push_back(TevoCoreError::cli("c"));
    unpositioned.push_back(TevoCoreError::io(std::string("i")));
    for (auto& error : unpositioned) {
        // Taken first, because the next line moves the error away.
        std::string before = error.display();
        TevoCoreError after = std::move(error).with_source_file("file");
        EXPECT_EQ(after.display(), before);
        EXPECT_FALSE(after.source_file());
    }
}

// The token shows in token() and in the debug text; the display is the same with or without it.
TEST(TevoCoreError, ThrownKeepsItsTokenOutOfTheDisplay) {
    auto plain = TevoCoreError::thrown("boom");
    EXPECT_FALSE(plain.token());
    auto parked = TevoCoreError::thrown_with_token("boom", "thrown:3");
    EXPECT_EQ(*parked.token(), "thrown:3");
    EXPECT_EQ(parked.display(), "uncaught exception: boom");
    EXPECT_EQ(parked.debug(), "Thrown { value: \"boom\", token: Some(\"thrown:3\") }");
}

Result<int> half(int n) {
    if (n % 2 != 0)
        return TevoCoreError::runtime("odd");
    return n / 2;
}

Result<int> quarter(int n) {
    // The inner TRY leaves quarter on an error, before the outer half runs. 12 gives 6 and then 3;
    // 6 gives 3, which the outer call refuses as odd.
    return TRY(half(TRY(half(n))));
}

Result<void> check_even(int n) {
    // Drops the value and keeps the error, which passes from a Result<int> into a Result<void>.
    TRY(half(n));
    return {};
}

TEST(Result, TryPropagatesTheFirstError) {
    EXPECT_EQ(quarter(12).value(), 3);
    EXPECT_EQ(quarter(6).error().display(), "runtime error: odd");
    EXPECT_FALSE(check_even(2).is_error());
    EXPECT_TRUE(check_even(3).is_error());
    // Checked at compile time: a Result without a value takes no more room than a pointer.
    static_assert(sizeof(Result<void>) == sizeof(void*));
}

} // namespace
} // namespace tevo
