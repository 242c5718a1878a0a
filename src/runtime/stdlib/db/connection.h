#pragma once

// One open database connection, whatever its driver: every statement of
// std/db runs through `execute`, which runs the SQL to completion and
// hands back the whole result, values already converted. Failures are
// thrown errors "prepare failed: ...", "execute failed: ..." or
// "fetch row failed: ...". The connection stays usable after one.

#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::db {

enum class DbDriver : uint8_t { SQLite, PostgreSQL, MySQL };

struct ColumnMeta {
    std::string name;
    std::string type_name;
};

using Row = std::vector<Value>;

struct QueryResult {
    std::vector<ColumnMeta> columns;
    std::vector<Row> rows;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual DbDriver driver() const = 0;

    virtual Result<QueryResult> execute(NativeRuntime& runtime, std::string_view sql,
                                        const std::vector<Value>& parameters) = 0;
    // Prepares the SQL to check it where the driver can at once (SQLite);
    // the others report their errors at execution.
    virtual Result<void> check(NativeRuntime& runtime, std::string_view sql) {
        (void)runtime;
        (void)sql;
        return {};
    }
    // A text as an SQL string literal, quotes included, as this database
    // reads it; `type_name`, of the value the text came from, names it in
    // a refusal.
    virtual Result<std::string> quote_text(std::string_view text, std::string_view type_name) = 0;
};

// The connect settings: whether statements start in a transaction, and
// SQLite's kind of transaction.
struct ConnectSettings {
    std::optional<std::string> isolation_level;
    bool auto_commit = true;
};

struct DbHandle {
    std::unique_ptr<Connection> connection;
    ConnectSettings settings;
};

// "'...'" with each quote doubled: SQL's own string literal.
std::string standard_quote(std::string_view text);

// "{word}: {detail}" as a thrown error.
TevoCoreError db_error(std::string_view word, std::string_view detail);

// At most this many prepared statements are kept per connection, by SQL
// text; the least recently used goes first.
inline constexpr size_t kStatementCacheSize = 64;

} // namespace tevo::stdlib::db
