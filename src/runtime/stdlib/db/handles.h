#pragma once

// The DatabaseHandle and StatementHandle methods: quoting, transactions,
// prepare, execute and batches, the fetch forms, column metadata.

#include "runtime/stdlib/db/connection.h"
#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::db {

// "begin", or SQLite's "begin {level} transaction".
Result<void> begin_transaction(Runtime& runtime, DbHandle& handle);

// Every method name of the two classes gets an entry; unknown names fail
// with "unsupported method '{}' for {class}".
NativeEntry find_handle_method(std::string_view class_name, std::string_view method);
bool handle_has_method(std::string_view class_name, std::string_view method);

} // namespace tevo::stdlib::db
