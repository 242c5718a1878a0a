#pragma once

// SQL built from names (tables, columns) quotes each name as an
// identifier, so a name is only ever a name: between two quote marks, a
// mark inside it doubled. The mark is the database's: double quotes, the
// standard one (SQLite, PostgreSQL), or backticks (MySQL, MariaDB).

#include <string>
#include <string_view>

namespace tevo {

struct SqlIdentifierQuote {
    char mark = '"';

    // The whole name as one identifier.
    std::string column(std::string_view name) const;
    // Each dot-separated part of the name as one identifier.
    std::string table(std::string_view name) const;
};

} // namespace tevo
