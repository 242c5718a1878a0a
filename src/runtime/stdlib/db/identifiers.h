#pragma once

// How SQL built from names (tables, columns) quotes them for the database
// behind a handle: double quotes for SQLite and PostgreSQL (and for any
// other object), backticks for MySQL and MariaDB; a quote inside a name is
// doubled, so a name is only ever a name.

#include "runtime/stdlib/sdk/module_runtime.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::db {

struct IdentifierQuote {
    char mark = '"';

    // The whole name as one identifier.
    std::string column(std::string_view name) const;
    // Each dot-separated part of the name as one identifier.
    std::string table(std::string_view name) const;
};

IdentifierQuote identifier_quote(ModuleRuntime& runtime, const Value& db);

} // namespace tevo::stdlib::db
