// What the terminal sessions of tests/tui show poorly: the exact padding
// of the completion listing, widths far beyond any screen, how COLUMNS is
// read, and how wide text is on a terminal.

#include "common/utf8.h"
#include "runtime/stdlib/tui/column_listing.h"
#include "runtime/stdlib/tui/display_width.h"
#include "runtime/stdlib/tui/terminal_environment.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tevo::stdlib::tui {
namespace {

size_t scalars(std::string_view text) {
    return utf8::count_scalars(text);
}

std::string listing(const std::vector<std::string>& items, uint64_t width) {
    return column_listing(items, width, scalars);
}

TEST(CompletionListing, RunsDownTheColumnsAndPadsAllButTheLastColumn) {
    // Twelve of at most 8 characters at 80: columns of 10, 8 columns, 2 rows.
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(i == 5 ? "eightchr" : "c" + std::to_string(i));
    EXPECT_EQ(listing(twelve, 80),
              "c0        c2        c4        c6        c8        c10       \r\n"
              "c1        c3        eightchr  c7        c9        c11       \r\n");
    // At 40 there are 4 columns; the fourth is the last and gets no spaces.
    std::vector<std::string> ten(twelve.begin(), twelve.begin() + 10);
    EXPECT_EQ(listing(ten, 40), "c0        c3        c6        c9\r\n"
                                "c1        c4        c7        \r\n"
                                "c2        eightchr  c8        \r\n");
}

TEST(CompletionListing, NarrowAndHugeWidths) {
    // Wider than the width: one column, nothing padded.
    EXPECT_EQ(listing({"abcdefghij", "x"}, 5), "abcdefghij\r\nx\r\n");
    // The largest COLUMNS gives one row at once.
    EXPECT_EQ(listing({"ab", "c", "d"}, UINT64_MAX), "ab  c   d   \r\n");
    EXPECT_EQ(listing({}, 80), "");
    // Characters, not bytes, make the column width of the hook's listing.
    EXPECT_EQ(listing({"é", "ab"}, 8), "é   ab\r\n");
    // The editor's own listing measures terminal columns.
    std::vector<std::string> wide = {"日本", "ab"};
    EXPECT_EQ(column_listing(wide, 12, display_width), "日本  ab\r\n");
}

TEST(CompletionListing, ColumnsVariable) {
    struct Case {
        std::optional<const char*> value;
        uint64_t width;
    };
    const Case cases[] = {
        {std::nullopt, 80},
        {"", 80},
        {"0", 80},
        {"-5", 80},
        {"abc", 80},
        {"+", 80},
        {" 40", 80},
        {"40 ", 80},
        {"4x", 80},
        {"++40", 80},
        {"40", 40},
        {"+40", 40},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 80},
    };
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("COLUMNS", *c.value, 1);
        else
            ::unsetenv("COLUMNS");
        EXPECT_EQ(listing_width(), c.width) << (c.value ? *c.value : "unset");
    }
    ::unsetenv("COLUMNS");
}

TEST(DisplayWidth, TerminalColumnsOfText) {
    EXPECT_EQ(display_width("abc"), 3u);
    EXPECT_EQ(display_width("日本"), 4u);
    EXPECT_EQ(display_width("e\u0301"), 1u);
    EXPECT_EQ(display_width("\uFF21"), 2u); // full-width A
    EXPECT_EQ(display_width("\x1b[31m> \x1b[0m"), 2u);
    EXPECT_EQ(display_width("\t"), 2u); // shown as ^I
}

} // namespace
} // namespace tevo::stdlib::tui
