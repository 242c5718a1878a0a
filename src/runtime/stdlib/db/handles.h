#pragma once

// The DatabaseHandle and StatementHandle methods: quoting, transactions,
// prepare, execute and batches, the fetch forms, column metadata.

#include "common/sql_identifiers.h"
#include "runtime/stdlib/db/connection.h"
#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::db {

// "begin", or SQLite's "begin {level} transaction".
Result<void> begin_transaction(NativeRuntime& runtime, DbHandle& handle);

// How SQL built from names quotes them for the database behind `db`:
// backticks for a MySQL or MariaDB handle, the standard double quotes for
// any other handle or object.
SqlIdentifierQuote identifier_quote(NativeRuntime& runtime, const Value& db);

// The methods of each class; every other name called on a handle fails
// with "unsupported method '{}' for {class}".
extern const std::span<const MethodRow> kDatabaseHandleMethods;
extern const std::span<const MethodRow> kStatementHandleMethods;

} // namespace tevo::stdlib::db
