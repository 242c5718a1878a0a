// std/db: the DB class, whose static methods make handles, and the
// DatabaseHandle and StatementHandle objects they make.

#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/db_library.h"
#include "runtime/stdlib/db/handles.h"
#include "runtime/stdlib/sdk/services.h"

namespace tevo::stdlib::db {

namespace {

Result<Value> connect(NativeCall& call) {
    return db_connect(call.runtime, call.positional());
}
Result<Value> open(NativeCall& call) {
    return db_open(call.runtime, call.positional());
}
Result<Value> temp(NativeCall& call) {
    return db_temp(call.runtime, call.positional());
}

constexpr MethodRow kStaticMethods[] = {{"connect", connect}, {"open", open}, {"temp", temp}};

// The handle method tables live with their entries in another unit, so
// these rows are made at start-up rather than at compile time.
const ClassRows kClasses[] = {
    {.name = "DB", .static_methods = kStaticMethods},
    {.name = "DatabaseHandle",
     .methods = kDatabaseHandleMethods,
     .unlisted_methods = Unlisted::Thrown,
     .exported = false},
    {.name = "StatementHandle",
     .methods = kStatementHandleMethods,
     .unlisted_methods = Unlisted::Thrown,
     .exported = false},
};

constexpr DatabaseService kDatabaseService{.identifier_quote = identifier_quote};
constexpr Services kProvided{.database = &kDatabaseService};

const ImportPath kPaths[] = {
    {.path = "std/db", .classes = kClasses, .capability = Capability::db, .provides = &kProvided}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::db
