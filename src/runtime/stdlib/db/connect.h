#pragma once

// Connection strings and the three ways to a connection: DB.connect with a
// "dbi:{driver}:{rest}" string, DB.open with an SQLite file, DB.temp with
// a private in-memory SQLite database.

#include "runtime/stdlib/db/connection.h"

#include <absl/container/flat_hash_map.h>

namespace tevo::stdlib::db {

// A parsed connection string: the text after the driver name as written,
// and its key=value pairs (keys trimmed and lower-cased, values trimmed).
struct DbTarget {
    std::string rest;
    absl::flat_hash_map<std::string, std::string> params;
    DbDriver driver = DbDriver::SQLite;

    const std::string* param(std::string_view name) const;
};

std::optional<DbTarget> parse_dsn(std::string_view dsn);

ConnectSettings parse_connect_settings(const Value* settings);

Result<Value> db_connect(NativeRuntime& runtime, const Positional& arguments);
Result<Value> db_open(NativeRuntime& runtime, const Positional& arguments);
Result<Value> db_temp(NativeRuntime& runtime, const Positional& arguments);

// The driver connections beyond SQLite; failures are thrown "connect
// failed for DSN '{}': {}" texts with the password masked. A PostgreSQL
// URL that names a file for the client fails "DB.connect {keyword} is
// denied by runtime policy" while "fs" is denied.
Result<std::unique_ptr<Connection>> open_postgres(NativeRuntime& runtime, const DbTarget& target);
Result<std::unique_ptr<Connection>> open_mysql(const DbTarget& target);

} // namespace tevo::stdlib::db
