#pragma once

// SQLite connections: a database file (or ":memory:") opened read-write,
// created when missing, with URI file names.

#include "runtime/stdlib/db/connection.h"

namespace tevo::stdlib::db {

// The connection, or a thrown error of SQLite's text alone.
Result<std::unique_ptr<Connection>> open_sqlite(const std::string& filename);

} // namespace tevo::stdlib::db
