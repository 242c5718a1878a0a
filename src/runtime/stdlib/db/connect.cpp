#include "runtime/stdlib/db/connect.h"

#include "common/ascii.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/db/db_state.h"
#include "runtime/stdlib/db/dsn_mask.h"
#include "runtime/stdlib/db/handles.h"
#include "runtime/stdlib/db/sqlite_connection.h"
#include "runtime/stdlib/db/value_mapping.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {

std::optional<DbDriver> driver_named(std::string_view name) {
    if (name == "sqlite")
        return DbDriver::SQLite;
    if (name == "pg" || name == "postgres" || name == "postgresql")
        return DbDriver::PostgreSQL;
    if (name == "mysql" || name == "mariadb")
        return DbDriver::MySQL;
    return std::nullopt;
}

TevoCoreError unsupported_dsn(std::string_view dsn) {
    return TevoCoreError::thrown(
        fmt::format("connect failed [08001] for DSN '{}': this runtime supports SQLite, "
                    "PostgreSQL, and MariaDB/MySQL DSNs only",
                    masked_dsn(dsn)));
}

Result<void> require_db(NativeRuntime& runtime, std::string_view label) {
    return runtime.assert_capability(Capability::db,
                                     fmt::format("{} is denied by runtime policy", label));
}

// Opens the handle's implicit transaction when asked, then registers it.
Result<Value> register_handle(NativeRuntime& runtime, std::unique_ptr<Connection> connection,
                              ConnectSettings settings) {
    DbHandle handle{std::move(connection), std::move(settings)};
    if (!handle.settings.auto_commit)
        TRY(begin_transaction(runtime, handle));
    DbState& state = db_state(runtime);
    DbState::Use use(state);
    std::string id = state.add_handle(std::move(handle));
    return state.object_with_id(HandleKind::Database, id);
}

Result<std::unique_ptr<Connection>> open_sqlite_for_connect(const std::string& filename) {
    Result<std::unique_ptr<Connection>> connection = open_sqlite(filename);
    if (connection.is_error())
        return db_error("connect failed", connection.error().message());
    return connection;
}

bool is_memory_name(const std::string* name) {
    return !name || name->empty() || ascii::lowered(*name) == ":memory:";
}

const Value* argument_at(const Positional& arguments, size_t index) {
    return index < arguments.size() ? &arguments[index] : nullptr;
}

} // namespace

const std::string* DbTarget::param(std::string_view name) const {
    auto found = params.find(ascii::lowered(name));
    return found == params.end() ? nullptr : &found->second;
}

std::optional<DbTarget> parse_dsn(std::string_view dsn) {
    std::string_view text = trim_white_space(dsn);
    if (text.size() < 4 || ascii::lowered(text.substr(0, 4)) != "dbi:")
        return std::nullopt;
    text.remove_prefix(4);
    size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    std::optional<DbDriver> driver = driver_named(ascii::lowered(name));
    if (!driver)
        return std::nullopt;
    DbTarget target;
    target.driver = *driver;
    if (colon != std::string_view::npos)
        target.rest = std::string(text.substr(colon + 1));
    std::string_view rest = target.rest;
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(';', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view piece = rest.substr(start, end - start);
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos)
            target.params.insert_or_assign(
                ascii::lowered(trim_white_space(piece.substr(0, equals))),
                std::string(trim_white_space(piece.substr(equals + 1))));
        start = end + 1;
    }
    return target;
}

ConnectSettings parse_connect_settings(const Value* settings) {
    ConnectSettings parsed;
    if (!settings || !settings->is(Kind::Dict))
        return parsed;
    const auto& entries = dict_buffer(*settings).entries;
    if (auto found = entries.find("auto_commit"); found != entries.end())
        parsed.auto_commit = found->second.is_truthy();
    if (auto found = entries.find("isolation_level"); found != entries.end()) {
        std::string level = ascii::lowered(render_string(found->second));
        if (level == "deferred" || level == "immediate" || level == "exclusive")
            parsed.isolation_level = std::move(level);
    }
    return parsed;
}

Result<Value> db_connect(NativeRuntime& runtime, const Positional& arguments) {
    TRY(require_db(runtime, "DB.connect"));
    std::string dsn = arguments.empty() ? std::string() : render_string(arguments[0]);
    std::optional<DbTarget> target = parse_dsn(dsn);
    if (!target)
        return unsupported_dsn(dsn);
    ConnectSettings settings = parse_connect_settings(argument_at(arguments, 1));
    std::unique_ptr<Connection> connection;
    switch (target->driver) {
    case DbDriver::SQLite: {
        const std::string* name = target->param("dbname");
        if (!name)
            name = target->param("database");
        if (is_memory_name(name)) {
            connection = TRY(open_sqlite_for_connect(":memory:"));
            break;
        }
        TRY(runtime.assert_capability(Capability::fs, "DB.connect is denied by runtime policy"));
        connection = TRY(open_sqlite_for_connect(platform::resolve_fs_path(*name)));
        break;
    }
    case DbDriver::PostgreSQL: connection = TRY(open_postgres(runtime, *target)); break;
    case DbDriver::MySQL: connection = TRY(open_mysql(*target)); break;
    }
    return register_handle(runtime, std::move(connection), std::move(settings));
}

Result<Value> db_open(NativeRuntime& runtime, const Positional& arguments) {
    TRY(require_db(runtime, "DB.open"));
    TRY(runtime.assert_capability(Capability::fs, "DB.open is denied by runtime policy"));
    std::string path = platform::resolve_fs_path(
        arguments.empty() ? std::string() : path_buf_from_value(arguments[0]));
    std::string name = platform::display_path(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    ConnectSettings settings = parse_connect_settings(argument_at(arguments, 1));
    Result<std::unique_ptr<Connection>> connection = open_sqlite(name);
    if (connection.is_error())
        return TevoCoreError::thrown(
            fmt::format("connect failed for DSN 'dbi:SQLite:dbname={}': {}", name,
                        connection.error().message()));
    return register_handle(runtime, connection.release_value(), std::move(settings));
}

Result<Value> db_temp(NativeRuntime& runtime, const Positional& arguments) {
    TRY(require_db(runtime, "DB.temp"));
    ConnectSettings settings = parse_connect_settings(argument_at(arguments, 0));
    return register_handle(runtime, TRY(open_sqlite_for_connect(":memory:")), std::move(settings));
}

} // namespace tevo::stdlib::db
