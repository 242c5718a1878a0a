// The texts std/db makes or reads without a server: PostgreSQL's numbered
// placeholders, mysql:// URLs, and connection strings with their
// passwords hidden.

#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/dsn_mask.h"
#include "runtime/stdlib/db/mysql_url.h"
#include "runtime/stdlib/db/pg_placeholders.h"

#include <gtest/gtest.h>

namespace tevo::stdlib::db {
namespace {

// Feeds literal strings to the database text functions and compares what comes back, with no
// connection opened. Placeholder numbering is a string-to-string rewrite, a MySQL URL parses to
// either its parts or an error text, and a connection string parses to an optional target. That
// target is also what mask_secrets uses to find the password in other text.
TEST(PgPlaceholders, NumbersEveryQuestionMarkOutsideQuotedText) {
    // Each sql must become its numbered text. An unclosed quote runs to the end, a backslash
    // escapes a quote only after E or e, block comments nest, and a $ inside a name opens no
    // quoted text. A $1 already present does not shift the count.
    struct Case {
        const char* sql;
        const char* numbered;
    } cases[] = {
        {"select ? , 'a?b', 'it''s ?', ?", "select $1 , 'a?b', 'it''s ?', $2"},
        {"select '?' || ?", "select '?' || $1"},
        {"select 'x?", "select 'x?"},
        {"select E'\\'?' , ?", "select E'\\'?' , $1"},
        {"select e'a\\\\', ?", "select e'a\\\\', $1"},
        {"select \"a?\"\"b\" from t where x = ?", "select \"a?\"\"b\" from t where x = $1"},
        {"select ? -- why?\n, ?", "select $1 -- why?\n, $2"},
        {"select /* ? /* ? */ ? */ ?", "select /* ? /* ? */ ? */ $1"},
        {"select $$?$$, $tag$ ? $$ ? $tag$, ?", "select $$?$$, $tag$ ? $$ ? $tag$, $1"},
        {"select $1, ?", "select $1, $1"},
        {"select a$b$ from t where c = ?", "select a$b$ from t where c = $1"},
        {"select 'E'?'", "select 'E'$1'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_placeholders(c.sql), c.numbered) << c.sql;
}

TEST(MysqlUrl, ReadsEveryPartPercentDecoded) {
    // Decoding has to follow splitting: %40 and %3A become "@" and ":" inside the user and
    // password without ending them. The host loses its brackets, and the ssl-mode is lowercased.
    auto parsed = parse_mysql_url(
        "mysql://us%40er:p%3Aw@[::1]:3307/my%20db?socket=%2Ftmp%2Fs&ssl-mode=VERIFY_CA");
    ASSERT_TRUE(std::holds_alternative<MysqlUrl>(parsed));
    const MysqlUrl& url = std::get<MysqlUrl>(parsed);
    EXPECT_EQ(url.user, "us@er");
    EXPECT_EQ(url.password, "p:w");
    EXPECT_EQ(url.host, "::1");
    EXPECT_EQ(url.port, 3307u);
    EXPECT_EQ(url.database, "my db");
    EXPECT_EQ(url.socket, "/tmp/s");
    EXPECT_EQ(url.ssl_mode, "verify_ca");

    const MysqlUrl bare = std::get<MysqlUrl>(parse_mysql_url("mysql://h"));
    EXPECT_EQ(bare.host, "h");
    EXPECT_FALSE(bare.user || bare.password || bare.port || bare.database || bare.socket);
}

TEST(MysqlUrl, RefusesWhatItDoesNotKnow) {
    // Ports 0 and 65536 lie just outside the accepted range. An escape needs two hex digits, so
    // both %zz and the cut-off %4 fail, and the error names the part concerned.
    struct Case {
        const char* url;
        const char* error;
    } cases[] = {
        {"mysql://h?compress=true", "unsupported option 'compress'"},
        {"mysql://h:0", "invalid port '0'"},
        {"mysql://h:65536", "invalid port '65536'"},
        {"mysql://h:3x", "invalid port '3x'"},
        {"mysql://u:p%zz@h", "malformed percent escape in the password"},
        {"mysql://h/d%4", "malformed percent escape in the database name"},
        {"mysql://[::1", "an IPv6 address lacks its closing ]"},
        {"mysql://h#x", "a fragment (#) is not allowed"},
        {"mysql://h?ssl-mode=often", "unknown ssl-mode 'often'"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_mysql_url(c.url);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.url;
        EXPECT_EQ(std::get<std::string>(parsed), c.error) << c.url;
    }
}

TEST(ConnectionStrings, ParsedKeysAndHiddenPasswords) {
    // Spaces around keys and values are dropped, the bare x does no harm, and the second dbname
    // wins.
    std::optional<DbTarget> target =
        parse_dsn("  DBI:Pg:Host = h ; PASSWORD= s;e=c ;x;dbname=a;dbname=b  ");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->driver, DbDriver::PostgreSQL);
    EXPECT_EQ(*target->param("host"), "h");
    // Keys match in any case: PASSWORD is found as Password.
    EXPECT_EQ(*target->param("Password"), "s");
    EXPECT_EQ(*target->param("dbname"), "b");
    EXPECT_FALSE(parse_dsn("dbi:oracle:x"));
    EXPECT_FALSE(parse_dsn("sqlite:x"));

    EXPECT_EQ(masked_dsn("dbi:Pg:host=h;password=hunter2;user=u"),
              "dbi:Pg:host=h;password=***;user=u");
    EXPECT_EQ(masked_dsn("dbi:mysql:mysql://u:hunter2@h/d?x=1"), "dbi:mysql:mysql://u:***@h/d?x=1");
    // In a URL's query the hidden value ends at the next &, so sslmode stays readable.
    EXPECT_EQ(masked_dsn("dbi:Pg:postgresql://u@h/d?password=p2&sslmode=require"),
              "dbi:Pg:postgresql://u@h/d?password=***&sslmode=require");
    EXPECT_EQ(masked_dsn("dbi:Pg:PassWord =x"), "dbi:Pg:PassWord =***");

    // %41 decodes to A, so the password is pAss. A message may quote either spelling, and both
    // must be hidden.
    DbTarget url = *parse_dsn("dbi:mysql:mysql://u:p%41ss@h");
    EXPECT_EQ(mask_secrets("denied for p%41ss and pAss", url), "denied for *** and ***");
}

} // namespace
} // namespace tevo::stdlib::db
