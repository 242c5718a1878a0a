#pragma once

// "mysql://user:password@host:port/database?socket=...&ssl-mode=..." read
// into its parts, each percent-decoded. The MariaDB client has no reader
// of its own for this form. Only the query options `socket` and `ssl-mode`
// are known; any other fails the URL.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tevo::stdlib::db {

struct MysqlUrl {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<unsigned> port;
    std::optional<std::string> database;
    std::optional<std::string> socket;
    std::optional<std::string> ssl_mode; // lower-cased
};

// The parts, or what is wrong with the text.
std::variant<MysqlUrl, std::string> parse_mysql_url(std::string_view url);

// A text with its %XX escapes decoded, or nothing when one is malformed.
std::optional<std::string> percent_decoded(std::string_view text);

} // namespace tevo::stdlib::db
