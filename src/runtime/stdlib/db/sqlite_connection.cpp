#include "runtime/stdlib/db/sqlite_connection.h"

#include "runtime/stdlib/db/sqlite_library.h"
#include "runtime/stdlib/db/statement_cache.h"
#include "runtime/stdlib/db/value_mapping.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace tevo::stdlib::db {

namespace {

// A prepared statement, finalized when it goes.
struct StatementRef {
    sqlite3_stmt* statement = nullptr;
    StatementRef() = default;
    explicit StatementRef(sqlite3_stmt* s) : statement(s) {}
    StatementRef(StatementRef&& other) noexcept
        : statement(std::exchange(other.statement, nullptr)) {}
    StatementRef& operator=(StatementRef&& other) noexcept {
        std::swap(statement, other.statement);
        return *this;
    }
    ~StatementRef() { sqlite3_finalize(statement); }
};

// Resets a statement when a run of it ends, however it ends, so that it
// holds no lock between runs.
struct ResetWhenDone {
    sqlite3_stmt* statement;
    ~ResetWhenDone() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// The type name of a column, from its first value that is not Null.
std::string inferred_type(const std::vector<Row>& rows, size_t column) {
    for (const Row& row : rows) {
        const Value& value = row[column];
        switch (value.kind()) {
        case Kind::Null: continue;
        case Kind::Boolean: return "boolean";
        case Kind::Number: return integral_value(value.as_number()) ? "integer" : "real";
        case Kind::String: return "text";
        case Kind::BinaryString: return "blob";
        default: return "unknown";
        }
    }
    return "unknown";
}

Value column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Value::number(static_cast<double>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return Value::number(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return text_value(
            std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(statement, column);
        size_t length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
        return Value::binary(bytes ? std::string_view(static_cast<const char*>(bytes), length)
                                   : std::string_view());
    }
    default: return Value();
    }
}

// A text or byte string is bound where it lies, not copied: execute keeps
// its parameters alive and clears the bindings before it returns, and no
// script runs while the statement steps.
int bind(sqlite3_stmt* statement, int index, const Value& parameter) {
    const Value& value = through_cells(parameter);
    switch (value.kind()) {
    case Kind::Null: return sqlite3_bind_null(statement, index);
    case Kind::Boolean: return sqlite3_bind_int64(statement, index, value.as_boolean() ? 1 : 0);
    case Kind::Number:
        if (std::optional<int64_t> integer = integral_value(value.as_number()))
            return sqlite3_bind_int64(statement, index, *integer);
        return sqlite3_bind_double(statement, index, value.as_number());
    case Kind::String:
        return sqlite3_bind_text64(statement, index, value.text().data(), value.text().size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
    case Kind::BinaryString:
        return sqlite3_bind_blob64(statement, index, value.text().data(), value.text().size(),
                                   SQLITE_STATIC);
    default: {
        std::string text = value.render();
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : m_db(db), m_cache(kStatementCacheSize) {
        sqlite3_set_authorizer(m_db, authorize, this);
    }
    ~SqliteConnection() override {
        m_cache.drain([](StatementRef& statement) { statement = StatementRef(); });
        sqlite3_close_v2(m_db);
    }

    DbDriver driver() const override { return DbDriver::SQLite; }

    Result<std::string> quote_text(std::string_view text, std::string_view) override {
        return standard_quote(text);
    }

    Result<void> check(NativeRuntime& runtime, std::string_view sql) override {
        TRY(prepared(runtime, sql));
        return {};
    }

    Result<QueryResult> execute(NativeRuntime& runtime, std::string_view sql,
                                const std::vector<Value>& parameters) override {
        sqlite3_stmt* statement = TRY(prepared(runtime, sql));
        QueryResult result;
        if (!statement) // only blanks and comments
            return result;
        ResetWhenDone reset{statement};
        int column_count = sqlite3_column_count(statement);
        int expected = sqlite3_bind_parameter_count(statement);
        if (static_cast<size_t>(expected) != parameters.size())
            return db_error("execute failed",
                            fmt::format("the statement takes {} parameter{}, {} given", expected,
                                        expected == 1 ? "" : "s", parameters.size()));
        for (size_t i = 0; i < parameters.size(); ++i)
            if (bind(statement, static_cast<int>(i) + 1, parameters[i]) != SQLITE_OK)
                return db_error("execute failed", sqlite3_errmsg(m_db));
        if (column_count == 0) {
            int step = sqlite3_step(statement);
            if (step != SQLITE_DONE && step != SQLITE_ROW)
                return db_error("execute failed", sqlite3_errmsg(m_db));
            return result;
        }
        result.columns.reserve(static_cast<size_t>(column_count));
        for (int i = 0; i < column_count; ++i) {
            const char* name = sqlite3_column_name(statement, i);
            result.columns.push_back(ColumnMeta{name ? name : "", ""});
        }
        for (;;) {
            int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                return db_error("fetch row failed", sqlite3_errmsg(m_db));
            Row row;
            row.reserve(static_cast<size_t>(column_count));
            for (int i = 0; i < column_count; ++i)
                row.push_back(column_value(statement, i));
            result.rows.push_back(std::move(row));
        }
        for (size_t i = 0; i < result.columns.size(); ++i)
            result.columns[i].type_name = inferred_type(result.rows, i);
        return result;
    }

private:
    // SQL that would open a file (ATTACH, VACUUM INTO) is refused while
    // "fs" is denied; statements that name a file are never kept.
    // fts3_tokenizer is refused outright: it reads and writes the code
    // addresses of tokenizers, and the connection's setting that turns its
    // setter off still lets a bound argument through.
    static int authorize(void* self, int action, const char*, const char* name, const char*,
                         const char*) {
        auto* connection = static_cast<SqliteConnection*>(self);
        if (action == SQLITE_FUNCTION)
            return sqlite3_stricmp(name, "fts3_tokenizer") == 0 ? SQLITE_DENY : SQLITE_OK;
        if (action != SQLITE_ATTACH)
            return SQLITE_OK;
        connection->m_saw_file = true;
        return connection->m_files_denied ? SQLITE_DENY : SQLITE_OK;
    }

    // The statement for the SQL, from the cache or newly prepared; null
    // for a text of blanks and comments. More than one statement fails.
    Result<sqlite3_stmt*> prepared(NativeRuntime& runtime, std::string_view sql) {
        // Read at every use: a kept VACUUM INTO asks again when it runs.
        m_files_denied = runtime.is_denied(Capability::fs);
        if (StatementRef* cached = m_cache.find(sql))
            return cached->statement;
        m_saw_file = false;
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        StatementRef statement(raw);
        if (rc != SQLITE_OK)
            return db_error("prepare failed", sqlite3_errmsg(m_db));
        std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
        sqlite3_stmt* next = nullptr;
        const char* next_tail = nullptr;
        rc = sqlite3_prepare_v3(m_db, rest.data(), static_cast<int>(rest.size()), 0, &next,
                                &next_tail);
        StatementRef second(next);
        if (rc != SQLITE_OK || next)
            return db_error("prepare failed", "the SQL text holds more than one statement");
        if (!statement.statement || m_saw_file) {
            m_uncached = std::move(statement);
            return m_uncached.statement;
        }
        sqlite3_stmt* result = statement.statement;
        m_cache.insert(std::string(sql), std::move(statement));
        return result;
    }

    sqlite3* m_db;
    StatementCache<StatementRef> m_cache;
    StatementRef m_uncached; // the last statement not worth keeping
    bool m_files_denied = false;
    bool m_saw_file = false;
};

} // namespace

Result<std::unique_ptr<Connection>> open_sqlite(const std::string& filename) {
    TRY(require_sqlite());
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(filename.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return TevoCoreError::thrown(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    // Scripts run SQL of their own: SQLite takes no tokenizer address from
    // SQL, and SQL cannot write the schema or shadow tables directly.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return TevoCoreError::thrown("the database's safe settings could not be applied");
    }
    return std::unique_ptr<Connection>(std::make_unique<SqliteConnection>(db));
}

} // namespace tevo::stdlib::db
