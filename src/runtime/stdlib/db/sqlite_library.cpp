#include "runtime/stdlib/db/sqlite_library.h"

#include "runtime/platform/lazy_library.h"

// Every function of SQLite that the program calls; a call to any other
// fails to link until it is listed here.
// clang-format off
#define TEVO_SQLITE_FUNCTIONS(X)                                                                   \
    X(sqlite3_bind_blob64) X(sqlite3_bind_double) X(sqlite3_bind_int64) X(sqlite3_bind_null)       \
    X(sqlite3_bind_parameter_count) X(sqlite3_bind_text64) X(sqlite3_clear_bindings)               \
    X(sqlite3_close_v2) X(sqlite3_column_blob) X(sqlite3_column_bytes) X(sqlite3_column_count)     \
    X(sqlite3_column_double) X(sqlite3_column_int64) X(sqlite3_column_name)                        \
    X(sqlite3_column_text) X(sqlite3_column_type) X(sqlite3_db_config) X(sqlite3_errmsg)           \
    X(sqlite3_errstr) X(sqlite3_extended_result_codes) X(sqlite3_finalize) X(sqlite3_open_v2)      \
    X(sqlite3_prepare_v3) X(sqlite3_reset) X(sqlite3_set_authorizer) X(sqlite3_step)               \
    X(sqlite3_stricmp)
// clang-format on

TEVO_LAZY_RESOLVER(libsqlite3)
#define TEVO_SQLITE_FUNCTION(name) TEVO_LAZY_FUNCTION(libsqlite3, name)
TEVO_SQLITE_FUNCTIONS(TEVO_SQLITE_FUNCTION)

namespace tevo::stdlib::db {

namespace {

// Why SQLite cannot be bound, or empty once it is; bound once per process,
// from any thread.
const std::string& sqlite_error() {
    static const std::string error =
        platform::bind_lazy_library("libsqlite3.so.0", [](void* library, std::string& missing) {
            TEVO_SQLITE_FUNCTIONS(TEVO_LAZY_BIND_FUNCTION)
        });
    return error;
}

} // namespace

Result<void> require_sqlite() {
    return platform::require_bound(sqlite_error());
}

} // namespace tevo::stdlib::db

extern "C" void tevo_lazy_bind_libsqlite3() {
    tevo::platform::bind_or_stop(tevo::stdlib::db::sqlite_error());
}
