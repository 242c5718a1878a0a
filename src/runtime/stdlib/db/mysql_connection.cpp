// MySQL and MariaDB connections through MariaDB Connector/C: server-side
// prepared statements on the binary protocol, kept per SQL text; the
// first result set read, any further ones consumed.

#include "common/utf8.h"
#include "runtime/stdlib/db/client_libraries.h"
#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/dsn_mask.h"
#include "runtime/stdlib/db/mysql_url.h"
#include "runtime/stdlib/db/statement_cache.h"
#include "runtime/stdlib/db/value_mapping.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <charconv>
#include <errmsg.h>
#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {

// The enum value itself is the index into one of two tables, because the type numbers fall into
// two runs: 0 to 20, and 245 to 255. LONGLONG is 8 and gives kLow[8], "mysql_type_longlong";
// NEWDECIMAL is 246 and gives kHigh[1]. The order of the entries must therefore follow the enum,
// and a number between the runs gives "mysql_type_unknown".
std::string_view protocol_type_name(enum_field_types type) {
    static constexpr std::string_view kLow[] = {
        "mysql_type_decimal",   "mysql_type_tiny",      "mysql_type_short",
        "mysql_type_long",      "mysql_type_float",     "mysql_type_double",
        "mysql_type_null",      "mysql_type_timestamp", "mysql_type_longlong",
        "mysql_type_int24",     "mysql_type_date",      "mysql_type_time",
        "mysql_type_datetime",  "mysql_type_year",      "mysql_type_newdate",
        "mysql_type_varchar",   "mysql_type_bit",       "mysql_type_timestamp2",
        "mysql_type_datetime2", "mysql_type_time2",     "mysql_type_typed_array",
    };
    static constexpr std::string_view kHigh[] = {
        "mysql_type_json",      "mysql_type_newdecimal", "mysql_type_enum",
        "mysql_type_set",       "mysql_type_tiny_blob",  "mysql_type_medium_blob",
        "mysql_type_long_blob", "mysql_type_blob",       "mysql_type_var_string",
        "mysql_type_string",    "mysql_type_geometry",
    };
    unsigned number = static_cast<unsigned>(type);
    if (number < std::size(kLow))
        return kLow[number];
    if (number >= 245 && number <= 255)
        return kHigh[number - 245];
    return "mysql_type_unknown";
}

// How a result column is read: as an integer, a float, a double, a date
// and time, a time of day, or as bytes.
enum class Reading : uint8_t { Integer, Float, Double, DateTime, Time, Bytes };

// The choice made here decides both the buffer bind_column sets up and the conversion column_value
// applies, so a new Reading needs a case in each.
Reading reading_of(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR: return Reading::Integer;
    case MYSQL_TYPE_FLOAT: return Reading::Float;
    case MYSQL_TYPE_DOUBLE: return Reading::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return Reading::DateTime;
    case MYSQL_TYPE_TIME: return Reading::Time;
    // Decimals, text, blobs, JSON, enums and bits end up here. A decimal read as bytes keeps its
    // exact digits instead of being rounded to a double.
    default: return Reading::Bytes;
    }
}

// The content decides, not the column type: a BLOB that holds valid UTF-8 becomes a text string,
// and a text column with a lone 0xFF byte becomes a binary one.
Value bytes_value(std::string_view bytes) {
    return utf8::is_valid(bytes) ? Value::string(bytes) : Value::binary(bytes);
}

// Fields are zero-padded and the fraction has six digits of microseconds, so 5 March 2024, 7:08:09
// with second_part 120 gives "2024-03-05 07:08:09.000120". A DATE column goes through here too and
// shows a midnight time.
std::string date_time_text(const MYSQL_TIME& time) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", time.year, time.month, time.day,
                       time.hour, time.minute, time.second, time.second_part);
}

std::string time_text(const MYSQL_TIME& time) {
    // A TIME is a span that can exceed a day, so whole days are split off the hours: hour 49 with
    // day 0 gives 2 days and 1 hour, and minus 49:30:00 is written "-2 01:30:00.000000".
    unsigned days = time.day + time.hour / 24;
    return fmt::format("{}{} {:02}:{:02}:{:02}.{:06}", time.neg ? "-" : "", days, time.hour % 24,
                       time.minute, time.second, time.second_part);
}

// The buffers one result column is read into.
struct ColumnBuffer {
    // Which of the value members below holds the column's data after a fetch; the others stay
    // unused for that column.
    Reading reading = Reading::Bytes;
    bool is_unsigned = false;
    int64_t integer = 0;
    float single = 0;
    double number = 0;
    MYSQL_TIME time{};
    std::string bytes;
    // Set by the client library on each fetch to the full length of the value, which is how
    // column_value learns how much room a Bytes column needs.
    unsigned long length = 0;
    // Written by the library through the pointer in the bind, and checked before any value member
    // is read, since those are not meaningful for a NULL.
    my_bool is_null = 0;
    my_bool error = 0;
};

// One parameter's value, kept alive while the statement runs.
struct ParamBuffer {
    // Booleans and whole numbers go here, other numbers into number, and everything sent as text
    // or bytes into bytes with its size in length.
    int64_t integer = 0;
    double number = 0;
    std::string bytes;
    unsigned long length = 0;
};

// A statement prepared on the server, closed when it goes.
class MysqlStatement {
public:
    // Takes ownership of the statement handle, which may be null when mysql_stmt_init failed; the
    // destructor then has nothing to close.
    MysqlStatement(const MysqlApi& api, MYSQL_STMT* statement)
        : m_api(&api), m_statement(statement) {}
    // The source is left with null, so that the server statement is closed once and not again when
    // the moved-from object goes.
    MysqlStatement(MysqlStatement&& other) noexcept
        : m_api(other.m_api), m_statement(std::exchange(other.m_statement, nullptr)) {}
    // Swapping hands the old statement to the other object, whose destructor closes it with the
    // API table it came with.
    MysqlStatement& operator=(MysqlStatement&& other) noexcept {
        std::swap(m_api, other.m_api);
        std::swap(m_statement, other.m_statement);
        return *this;
    }
    ~MysqlStatement() {
        if (m_statement)
            m_api->mysql_stmt_close(m_statement);
    }
    // Lends the handle without giving up ownership; it is valid only until this object, or the one
    // it is moved into, closes it.
    MYSQL_STMT* get() const { return m_statement; }

private:
    const MysqlApi* m_api;
    MYSQL_STMT* m_statement;
};

// The reader of LOAD DATA LOCAL files while "fs" is denied: it opens
// nothing and names the reason.
namespace refused_local_file {
// A nonzero return tells the client library that the file could not be opened, and it then asks
// the error callback for the message.
int open(void**, const char*, void*) {
    return 1;
}
int read(void*, char*, unsigned int) {
    return -1;
}
void close(void*) {}
int error(void*, char* message, unsigned int size) {
    // At most size - 1 characters are written, and out points just past the last one, so the
    // terminator fits even when the message is cut short.
    fmt::format_to_n(message, size - 1, "LOAD DATA LOCAL INFILE is denied by runtime policy")
        .out[0] = '\0';
    return CR_UNKNOWN_ERROR;
}
} // namespace refused_local_file

// One open server connection and the statements prepared on it. A call to execute sets the
// local-file rule, finds or prepares the statement, binds the parameters, runs it and reads the
// results to the end; the order matters because the connection cannot take another statement while
// results are pending.
class MysqlConnection final : public Connection {
public:
    MysqlConnection(const MysqlApi& api, MYSQL* connection)
        : m_api(api), m_connection(connection), m_cache(kStatementCacheSize) {}
    ~MysqlConnection() override {
        // The cached statements belong to this connection, so they are let go before it is closed.
        // The callback is empty because the MysqlStatement destructor does the closing.
        m_cache.drain([](MysqlStatement&) {});
        m_api.mysql_close(m_connection);
    }

    DbDriver driver() const override { return DbDriver::MySQL; }

    Result<std::string> quote_text(std::string_view text, std::string_view) override {
        // Escaping can at most double the text, and the library adds a terminator: "it's" has 4
        // bytes, gets a buffer of 9 and comes back as 5 bytes, to which the resize below trims it.
        std::string escaped(text.size() * 2 + 1, '\0');
        unsigned long length =
            m_api.mysql_real_escape_string(m_connection, escaped.data(), text.data(), text.size());
        // The library returns an unsigned long, so its failure value of -1 has to be compared in
        // that type. The text is then quoted by the standard rule instead.
        if (length == static_cast<unsigned long>(-1))
            return standard_quote(text);
        escaped.resize(length);
        return fmt::format("'{}'", escaped);
    }

    Result<QueryResult> execute(NativeRuntime& runtime, std::string_view sql,
                                const std::vector<Value>& parameters) override {
        // Asked again on each execution and before the statement is sent, so a connection opened
        // earlier still follows what the runtime says now.
        allow_local_files(!runtime.is_denied(Capability::fs));
        MYSQL_STMT* statement = TRY(prepared(sql));
        // mysql_stmt_bind_param takes no array length and reads as many entries as the statement
        // has placeholders, so a shorter parameter list must be turned away before binding.
        unsigned long expected = m_api.mysql_stmt_param_count(statement);
        if (parameters.size() != expected)
            return db_error("execute failed",
                            fmt::format("the statement takes {} parameter{}, {} given", expected,
                                        expected == 1 ? "" : "s", parameters.size()));
        // Both vectors get their final size here and must not grow afterwards: each bind holds
        // pointers into its buffer, and the library follows them during execute.
        std::vector<ParamBuffer> buffers(parameters.size());
        std::vector<MYSQL_BIND> binds(parameters.size());
        for (size_t i = 0; i < parameters.size(); ++i)
            bind_parameter(through_cells(parameters[i]), buffers[i], binds[i]);
        // With no parameters the bind call is skipped. Both calls return nonzero on failure, and
        // the || keeps a failed bind from being executed.
        if ((!binds.empty() && m_api.mysql_stmt_bind_param(statement, binds.data())) ||
            m_api.mysql_stmt_execute(statement))
            return statement_error(statement, "execute failed");
        // The rows are copied into the result before the library's own copy is freed, which leaves
        // the cached statement ready for its next run.
        Result<QueryResult> result = read_results(statement);
        m_api.mysql_stmt_free_result(statement);
        return result;
    }

private:
    // LOAD DATA LOCAL has the client read a file and send it to the
    // server, so it reads one only while "fs" is not denied.
    void allow_local_files(bool allowed) {
        // The handlers are only touched when the answer changes, so repeated executions under the
        // same policy cost one comparison.
        if (allowed == m_local_files)
            return;
        if (allowed)
            m_api.mysql_set_local_infile_default(m_connection);
        else
            m_api.mysql_set_local_infile_handler(
                m_connection, refused_local_file::open, refused_local_file::read,
                refused_local_file::close, refused_local_file::error, nullptr);
        m_local_files = allowed;
    }

    TevoCoreError statement_error(MYSQL_STMT* statement, std::string_view word) {
        // The message is copied first because the library owns the buffer and the reset below
        // clears the error.
        std::string text = m_api.mysql_stmt_error(statement);
        // A failed statement may be in no state to run again.
        m_api.mysql_stmt_reset(statement);
        return db_error(word, text);
    }

    // Looks the statement up by its exact SQL text, so texts that differ only in spacing are
    // prepared separately. The returned handle is borrowed from the cache, not owned by the
    // caller.
    Result<MYSQL_STMT*> prepared(std::string_view sql) {
        if (MysqlStatement* kept = m_cache.find(sql))
            return kept->get();
        MysqlStatement statement(m_api, m_api.mysql_stmt_init(m_connection));
        if (!statement.get())
            return db_error("execute failed", m_api.mysql_error(m_connection));
        // If this fails, the statement has not been put in the cache, and the local object closes
        // it on return.
        if (m_api.mysql_stmt_prepare(statement.get(), sql.data(), sql.size()))
            return db_error("execute failed", m_api.mysql_stmt_error(statement.get()));
        // Taken before the move, which leaves the local object holding null; the handle itself
        // keeps its address inside the cache.
        MYSQL_STMT* raw = statement.get();
        m_cache.insert(std::string(sql), std::move(statement));
        return raw;
    }

    // Fills one bind so that it points into buffer, which must stay in place until the statement
    // has run. The bind must come in zeroed, as execute's vector makes it, because only the fields
    // needed for each type are set here.
    static void bind_parameter(const Value& value, ParamBuffer& buffer, MYSQL_BIND& bind) {
        auto bind_bytes = [&](enum_field_types type, std::string bytes) {
            buffer.bytes = std::move(bytes);
            buffer.length = buffer.bytes.size();
            bind.buffer_type = type;
            // The pointer is taken after the string has been moved into the buffer, since a short
            // string's characters live inside the string object and would change address with a
            // move.
            bind.buffer = buffer.bytes.data();
            bind.buffer_length = buffer.length;
            bind.length = &buffer.length;
        };
        switch (value.kind()) {
        case Kind::Null: bind.buffer_type = MYSQL_TYPE_NULL; return;
        case Kind::Boolean:
            buffer.integer = value.as_boolean() ? 1 : 0;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &buffer.integer;
            return;
        case Kind::Number:
            // A number that integral_value can turn into an integer is sent as a 64-bit integer,
            // so the server compares and stores it as one; the rest go as doubles.
            if (std::optional<int64_t> integer = integral_value(value.as_number())) {
                buffer.integer = *integer;
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &buffer.integer;
            } else {
                buffer.number = value.as_number();
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &buffer.number;
            }
            return;
        case Kind::String: bind_bytes(MYSQL_TYPE_STRING, std::string(value.text())); return;
        // BLOB marks the data as binary, so the server does not treat it as text in the
        // connection's character set.
        case Kind::BinaryString: bind_bytes(MYSQL_TYPE_BLOB, std::string(value.text())); return;
        // Values of other kinds have no protocol type of their own here and are sent as their
        // rendered text.
        default: bind_bytes(MYSQL_TYPE_STRING, value.render()); return;
        }
    }

    Result<QueryResult> read_results(MYSQL_STMT* statement) {
        QueryResult result;
        // A statement such as an INSERT has no columns; its result stays without columns or rows.
        if (m_api.mysql_stmt_field_count(statement) > 0)
            result = TRY(read_result_set(statement));
        // Later result sets (a procedure's) are read past, so that the
        // connection can take the next statement.
        for (;;) {
            // The call returns 0 when another result is ready, -1 when there are none left and a
            // positive number on an error.
            int more = m_api.mysql_stmt_next_result(statement);
            if (more > 0)
                return statement_error(statement, "fetch row failed");
            if (more < 0)
                break;
            // A procedure call ends with a status that has no columns, so there may be nothing to
            // store and free for this step.
            if (m_api.mysql_stmt_field_count(statement) > 0) {
                m_api.mysql_stmt_store_result(statement);
                m_api.mysql_stmt_free_result(statement);
            }
        }
        return result;
    }

    Result<QueryResult> read_result_set(MYSQL_STMT* statement) {
        QueryResult result;
        MYSQL_RES* metadata = m_api.mysql_stmt_result_metadata(statement);
        if (!metadata)
            return statement_error(statement, "fetch row failed");
        unsigned count = m_api.mysql_num_fields(metadata);
        MYSQL_FIELD* fields = m_api.mysql_fetch_fields(metadata);
        // Sized once for all columns, because the binds point into these buffers and the same
        // buffers are filled again for each row.
        std::vector<ColumnBuffer> buffers(count);
        std::vector<MYSQL_BIND> binds(count);
        for (unsigned i = 0; i < count; ++i) {
            // The name may hold bytes that are not valid UTF-8; decoding it leniently and encoding
            // it again gives a column name that is.
            std::string_view name(fields[i].name, fields[i].name_length);
            result.columns.push_back(ColumnMeta{utf8::encode(utf8::decode_lossy(name)),
                                                std::string(protocol_type_name(fields[i].type))});
            bind_column(fields[i], buffers[i], binds[i]);
        }
        // The fields array belongs to the metadata, so it is freed only after the loop has taken
        // names, types and flags from it.
        m_api.mysql_free_result(metadata);
        if (m_api.mysql_stmt_bind_result(statement, binds.data()) ||
            m_api.mysql_stmt_store_result(statement))
            return statement_error(statement, "fetch row failed");
        for (;;) {
            // Besides success, the call may report truncated data. That is expected, as byte
            // columns are bound without room, so only the value 1 counts as an error and a
            // truncated row is read on.
            int fetched = m_api.mysql_stmt_fetch(statement);
            if (fetched == MYSQL_NO_DATA)
                break;
            if (fetched == 1)
                return statement_error(statement, "fetch row failed");
            Row row;
            row.reserve(count);
            for (unsigned i = 0; i < count; ++i)
                row.push_back(TRY(column_value(statement, buffers[i], i)));
            result.rows.push_back(std::move(row));
        }
        return result;
    }

    static void bind_column(const MYSQL_FIELD& field, ColumnBuffer& buffer, MYSQL_BIND& bind) {
        buffer.reading = reading_of(field.type);
        buffer.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
        bind.is_null = &buffer.is_null;
        bind.error = &buffer.error;
        bind.length = &buffer.length;
        switch (buffer.reading) {
        case Reading::Integer:
            // The library widens each integer type to 64 bits, so a single member serves
            // everything from TINY to LONGLONG.
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &buffer.integer;
            bind.is_unsigned = buffer.is_unsigned;
            return;
        case Reading::Float:
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            bind.buffer = &buffer.single;
            return;
        case Reading::Double:
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &buffer.number;
            return;
        case Reading::DateTime:
        case Reading::Time:
            // Dates and timestamps are all requested as DATETIME, so the library fills the same
            // structure for each of them.
            bind.buffer_type =
                buffer.reading == Reading::Time ? MYSQL_TYPE_TIME : MYSQL_TYPE_DATETIME;
            bind.buffer = &buffer.time;
            bind.buffer_length = sizeof(MYSQL_TIME);
            return;
        case Reading::Bytes:
            // Read by length after each fetch (mysql_stmt_fetch_column).
            bind.buffer_type = MYSQL_TYPE_BLOB;
            // With no buffer the fetch reports only the length, which avoids reserving the largest
            // size a column could have.
            bind.buffer = nullptr;
            bind.buffer_length = 0;
            return;
        }
    }

    Result<Value> column_value(MYSQL_STMT* statement, ColumnBuffer& buffer, unsigned column) {
        if (buffer.is_null)
            return Value();
        switch (buffer.reading) {
        case Reading::Integer:
            // The 64 bits are reinterpreted for an unsigned column: all bits set would read as -1
            // when signed, but stand for 18446744073709551615.
            return Value::number(buffer.is_unsigned
                                     ? static_cast<double>(static_cast<uint64_t>(buffer.integer))
                                     : static_cast<double>(buffer.integer));
        case Reading::Float: return Value::number(static_cast<double>(buffer.single));
        case Reading::Double: return Value::number(buffer.number);
        case Reading::DateTime: return Value::string(date_time_text(buffer.time));
        case Reading::Time: return Value::string(time_text(buffer.time));
        case Reading::Bytes: break;
        }
        // The buffer is fitted to this row's value, so nothing from a longer value in the row
        // before remains.
        buffer.bytes.resize(buffer.length);
        if (buffer.length > 0) {
            MYSQL_BIND read{};
            read.buffer_type = MYSQL_TYPE_BLOB;
            read.buffer = buffer.bytes.data();
            read.buffer_length = buffer.length;
            unsigned long length = 0;
            read.length = &length;
            // Fetches this one column of the current row again, now with enough room, from offset
            // 0. It has to happen before the next mysql_stmt_fetch moves on.
            if (m_api.mysql_stmt_fetch_column(statement, &read, column, 0))
                return statement_error(statement, "fetch row failed");
        }
        return bytes_value(buffer.bytes);
    }

    // Held by reference, so the function table must outlive the connection.
    const MysqlApi& m_api;
    MYSQL* m_connection;
    StatementCache<MysqlStatement> m_cache;
    // Starts as true because a new connection has the library's own file handlers in place; the
    // first execution under a denied "fs" then sees a change and replaces them.
    bool m_local_files = true;
};

// The port of a key=value connection string: an optional "+", then only
// decimal digits, at most 65535.
std::optional<unsigned> port_number(std::string_view text) {
    // std::from_chars does not accept a plus sign, so it is removed first. Only one is: "+3306"
    // gives 3306, while "++3306" fails the digit check.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    unsigned port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Digits too many for an unsigned come back as an error, and 70000 parses but is above the
    // limit; both give no port.
    if (error != std::errc() || port > 65535)
        return std::nullopt;
    return port;
}

// What mysql_real_connect takes, from either form of the target.
struct MysqlSettings {
    std::optional<std::string> host;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> database;
    std::optional<std::string> socket;
    std::optional<std::string> ssl_mode;
    // Zero means that no port was given, and the client library then picks its default.
    unsigned port = 0;
};

// Null tells the library that a setting is absent, which differs from an empty string. The pointer
// is borrowed and lasts as long as the optional it came from.
const char* text_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

Result<std::unique_ptr<Connection>> open_mysql(const DbTarget& target) {
    // Masked once here and used in each failure message below, where the reason is masked as well
    // because a library or URL error can repeat parts of the target.
    std::string shown_dsn = masked_dsn(fmt::format("dbi:mysql:{}", target.rest));
    auto failed = [&](std::string_view why) {
        return TevoCoreError::thrown(
            fmt::format("connect failed for DSN '{}': {}", shown_dsn, mask_secrets(why, target)));
    };
    MysqlSettings settings;
    if (target.rest.starts_with("mysql://")) {
        auto parsed = parse_mysql_url(target.rest);
        if (auto* why = std::get_if<std::string>(&parsed))
            return failed(fmt::format("invalid URL: {}", *why));
        MysqlUrl& url = std::get<MysqlUrl>(parsed);
        // The values are given by position, so their order must match the members of
        // MysqlSettings; several are of the same type, and a swap would still compile.
        settings = MysqlSettings{url.host,   url.user,     url.password,        url.database,
                                 url.socket, url.ssl_mode, url.port.value_or(0)};
    } else {
        auto param = [&](std::string_view key) {
            const std::string* value = target.param(key);
            return value ? std::optional<std::string>(*value) : std::nullopt;
        };
        settings.host = param("host");
        // When both spellings are given, "user" wins; for the database the order is "dbname",
        // "database", then "db".
        settings.user = param("user") ? param("user") : param("username");
        settings.password = param("password");
        settings.database = param("dbname")     ? param("dbname")
                            : param("database") ? param("database")
                                                : param("db");
        if (const std::string* port = target.param("port"))
            settings.port = port_number(*port).value_or(0);
    }

    std::string load_error;
    const MysqlApi* api = mysql_api(load_error);
    if (!api)
        return failed(load_error);
    MYSQL* connection = api->mysql_init(nullptr);
    if (!connection)
        return failed("out of memory");
    // Options have to be set before connecting. With utf8mb4 the server sends text as full UTF-8,
    // which is what bytes_value checks for.
    api->mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // No mode, "disabled" and "preferred" leave the library's TLS settings alone. "required"
    // enforces encryption, and any other mode also has the server's certificate verified.
    if (settings.ssl_mode && *settings.ssl_mode != "disabled" &&
        *settings.ssl_mode != "preferred") {
        my_bool on = 1;
        api->mysql_options(connection, MYSQL_OPT_SSL_ENFORCE, &on);
        if (*settings.ssl_mode != "required")
            api->mysql_options(connection, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
    // CLIENT_MULTI_RESULTS tells the server that this client can take several result sets, as a
    // procedure call produces; read_results then reads through them.
    if (!api->mysql_real_connect(connection, text_or_null(settings.host),
                                 text_or_null(settings.user), text_or_null(settings.password),
                                 text_or_null(settings.database), settings.port,
                                 text_or_null(settings.socket), CLIENT_MULTI_RESULTS)) {
        // The message lives in the connection, so it is copied before the close frees it.
        std::string why = api->mysql_error(connection);
        api->mysql_close(connection);
        return failed(why);
    }
    // From here the MysqlConnection owns the handle and closes it in its destructor.
    return std::unique_ptr<Connection>(std::make_unique<MysqlConnection>(*api, connection));
}

} // namespace tevo::stdlib::db
