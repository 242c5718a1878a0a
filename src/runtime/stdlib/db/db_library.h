#pragma once

// std/db: the DB class (connect, open, temp) and the DatabaseHandle and
// StatementHandle objects, over SQLite, PostgreSQL and MySQL/MariaDB.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::db {

extern const NativeLibrary library;

} // namespace tevo::stdlib::db
