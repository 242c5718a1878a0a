// The message as std/net/smtp puts it on the wire between DATA and the
// final dot: line endings, dot-stuffing and the ending, one table.

#include "runtime/stdlib/net_smtp/dot_stuff.h"

#include <gtest/gtest.h>

namespace tevo::stdlib::net_smtp {
namespace {

TEST(SmtpWire, DotStuffing) {
    struct Case {
        std::string_view message;
        std::string_view wire;
    };
    const Case cases[] = {
        {"", "\r\n.\r\n"},
        {"x", "x\r\n.\r\n"},
        {"x\r\n", "x\r\n.\r\n"},
        {".", "..\r\n.\r\n"},
        {"\r\n.\r\n", "\r\n..\r\n.\r\n"},
        {"a\r\n..b\r\n", "a\r\n...b\r\n.\r\n"},
        // A bare LF or CR ends a line like CR LF, so a dot after it is
        // doubled too and the server never sees an early end.
        {"a\n.\nb", "a\r\n..\r\nb\r\n.\r\n"},
        {"a\r.\r", "a\r\n..\r\n.\r\n"},
        {"a\n\r.", "a\r\n\r\n..\r\n.\r\n"},
        {"a.b\r\nc.", "a.b\r\nc.\r\n.\r\n"},
        {std::string_view("\0.\r\n", 4), std::string_view("\0.\r\n.\r\n", 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dot_stuff(c.message), c.wire) << testing::PrintToString(std::string(c.message));
}

} // namespace
} // namespace tevo::stdlib::net_smtp
