#pragma once

// std/db: the DB class (connect, open, temp) and the DatabaseHandle and
// StatementHandle objects, over SQLite, PostgreSQL and MySQL/MariaDB.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::db {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::db
