#pragma once

// The DatabaseHandle and StatementHandle methods: quoting, transactions,
// prepare, execute and batches, the fetch forms, column metadata.

#include "runtime/stdlib/db/connection.h"
#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::db {

// "begin", or SQLite's "begin {level} transaction".
Result<void> begin_transaction(ModuleRuntime& runtime, DbHandle& handle);

// The methods of each class; every other name called on a handle fails
// with "unsupported method '{}' for {class}".
extern const std::span<const MethodRow> kDatabaseHandleMethods;
extern const std::span<const MethodRow> kStatementHandleMethods;

} // namespace tevo::stdlib::db
