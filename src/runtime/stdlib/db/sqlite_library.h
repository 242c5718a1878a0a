#pragma once

// SQLite (libsqlite3.so.0), bound at the first SQLite connection rather
// than with the program: linked in, its tables cost every script's
// start-up. Callers use SQLite's own header and names
// (platform/lazy_library.h).

#include "common/result.h"

namespace tevo::stdlib::db {

// SQLite bound for the rest of the process, or why it cannot be.
Result<void> require_sqlite();

} // namespace tevo::stdlib::db
