// PostgreSQL connections through libpq: connection parameters handed over
// as keyword and value arrays (no connection text is ever pasted
// together), "?" placeholders numbered, statements prepared on the server
// once per SQL text and kept, results read in text form.

#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/db/client_libraries.h"
#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/dsn_mask.h"
#include "runtime/stdlib/db/pg_placeholders.h"
#include "runtime/stdlib/db/statement_cache.h"
#include "runtime/stdlib/db/value_mapping.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::db {

namespace {

// libpq's messages end in a line break.
std::string message_text(const char* message) {
    std::string_view text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

bool is_text_type(std::string_view type) {
    return type == "text" || type == "varchar" || type == "bpchar" || type == "name" ||
           type == "unknown" || type == "citext" || type == "ltree" || type == "lquery" ||
           type == "ltxtquery";
}

// The range of an integer placeholder type, if `type` is one.
std::optional<std::pair<double, double>> integer_range(std::string_view type) {
    if (type == "int2")
        return std::pair(-32768.0, 32767.0);
    if (type == "int4")
        return std::pair(-2147483648.0, 2147483647.0);
    if (type == "oid")
        return std::pair(0.0, 4294967295.0);
    if (type == "int8")
        return std::pair(-9223372036854775808.0, 9223372036854775807.0);
    return std::nullopt;
}

// One parameter as libpq takes it: text form, or bytes for bytea.
struct PgParam {
    bool is_null = false;
    bool binary = false;
    std::string text;
};

Result<PgParam> pg_param(const Value& parameter, size_t position, std::string_view type) {
    const Value& value = through_cells(parameter);
    auto refuse = [&](std::string_view why) {
        return db_error("execute failed", fmt::format("parameter {} ({}) {} placeholder type {}",
                                                      position, value.type_name(), why, type));
    };
    PgParam param;
    switch (value.kind()) {
    case Kind::Null: param.is_null = true; return param;
    case Kind::Boolean:
        if (type != "bool")
            return refuse("does not fit");
        param.text = value.as_boolean() ? "t" : "f";
        return param;
    case Kind::Number: {
        double number = value.as_number();
        if (auto range = integer_range(type)) {
            if (!integral_value(number) || number < range->first || number > range->second)
                return refuse("is not an integer in the range of");
            param.text = fmt::format("{}", *integral_value(number));
            return param;
        }
        if (type != "float4" && type != "float8" && type != "numeric")
            return refuse("does not fit");
        param.text = std::isnan(number)   ? "NaN"
                     : std::isinf(number) ? (number < 0 ? "-Infinity" : "Infinity")
                                          : number_text(number);
        return param;
    }
    case Kind::String:
        if (!is_text_type(type) && type != "numeric")
            return refuse("does not fit");
        param.text = std::string(value.text());
        break;
    case Kind::BinaryString:
        if (type != "bytea")
            return refuse("does not fit");
        param.binary = true;
        param.text = std::string(value.text());
        return param;
    default:
        if (!is_text_type(type))
            return refuse("does not fit");
        param.text = value.render();
        break;
    }
    // libpq reads a text parameter up to its first NUL byte: the server
    // would store less than was given.
    if (param.text.find('\0') != std::string::npos)
        return refuse("with a NUL byte does not fit");
    return param;
}

bool parse_integer(std::string_view text, int64_t& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

Value float_value(std::string_view text) {
    if (text == "NaN")
        return Value::number(std::numeric_limits<double>::quiet_NaN());
    if (text == "Infinity")
        return Value::number(std::numeric_limits<double>::infinity());
    if (text == "-Infinity")
        return Value::number(-std::numeric_limits<double>::infinity());
    return Value::number(read_decimal_saturating(text));
}

// A prepared statement on the server: its name, and the types of its
// placeholders.
struct PgStatement {
    std::string name;
    std::vector<Oid> parameter_types;
};

class PgConnection final : public Connection {
public:
    PgConnection(const PqApi& pq, PGconn* connection)
        : m_pq(pq), m_connection(connection), m_cache(kStatementCacheSize) {
        // Notices (a table dropped "if exists", say) are not the script's output.
        m_pq.PQsetNoticeProcessor(
            m_connection, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() override { m_pq.PQfinish(m_connection); }

    DbDriver driver() const override { return DbDriver::PostgreSQL; }

    Result<std::string> quote_text(std::string_view text, std::string_view type_name) override {
        // The escaping stops at the first NUL byte, and no literal could
        // hold one: the text is refused rather than cut short.
        if (text.find('\0') != std::string_view::npos)
            return db_error(
                "quote failed",
                fmt::format("value ({}) with a NUL byte does not fit a string literal", type_name));
        std::string escaped(text.size() * 2 + 1, '\0');
        int error = 0;
        size_t length =
            m_pq.PQescapeStringConn(m_connection, escaped.data(), text.data(), text.size(), &error);
        if (error)
            return standard_quote(text);
        escaped.resize(length);
        return fmt::format("'{}'", escaped);
    }

    Result<QueryResult> execute(NativeRuntime&, std::string_view sql,
                                const std::vector<Value>& parameters) override {
        drop_forgotten_statements();
        bool idle = m_pq.PQtransactionStatus(m_connection) == PQTRANS_IDLE;
        bool fresh = false;
        const PgStatement* statement = TRY(prepared(sql, fresh));
        Result<QueryResult> result = run(*statement, parameters);
        // A kept statement whose result columns changed under it (a table
        // altered) is prepared anew, where no transaction has been spoilt.
        if (result.is_error() && !fresh && idle && m_stale_plan) {
            forget(sql);
            statement = TRY(prepared(sql, fresh));
            result = run(*statement, parameters);
        }
        return result;
    }

private:
    TevoCoreError failure(std::string_view word) const {
        return db_error(word, message_text(m_pq.PQerrorMessage(m_connection)));
    }

    Result<const PgStatement*> prepared(std::string_view sql, bool& fresh) {
        if (PgStatement* kept = m_cache.find(sql))
            return kept;
        fresh = true;
        PgStatement statement{fmt::format("tevo_{}", ++m_statement_number), {}};
        std::string numbered = number_placeholders(sql);
        PGresult* made =
            m_pq.PQprepare(m_connection, statement.name.c_str(), numbered.c_str(), 0, nullptr);
        bool ok = m_pq.PQresultStatus(made) == PGRES_COMMAND_OK;
        m_pq.PQclear(made);
        if (!ok)
            return failure("prepare failed");
        PGresult* described = m_pq.PQdescribePrepared(m_connection, statement.name.c_str());
        if (m_pq.PQresultStatus(described) != PGRES_COMMAND_OK) {
            m_pq.PQclear(described);
            return failure("prepare failed");
        }
        for (int i = 0, count = m_pq.PQnparams(described); i < count; ++i)
            statement.parameter_types.push_back(m_pq.PQparamtype(described, i));
        m_pq.PQclear(described);
        if (std::optional<PgStatement> pushed_out =
                m_cache.insert(std::string(sql), std::move(statement)))
            m_forgotten.push_back(std::move(pushed_out->name));
        return m_cache.find(sql);
    }

    void forget(std::string_view sql) {
        if (std::optional<PgStatement> gone = m_cache.remove(sql))
            m_forgotten.push_back(std::move(gone->name));
    }

    // Statements that left the cache are deallocated on the server; inside
    // a failed transaction that waits for the next statement.
    void drop_forgotten_statements() {
        if (m_forgotten.empty() || m_pq.PQtransactionStatus(m_connection) == PQTRANS_INERROR)
            return;
        while (!m_forgotten.empty()) {
            PGresult* done = m_pq.PQexec(
                m_connection, fmt::format("deallocate \"{}\"", m_forgotten.back()).c_str());
            m_pq.PQclear(done);
            m_forgotten.pop_back();
        }
    }

    Result<QueryResult> run(const PgStatement& statement, const std::vector<Value>& parameters) {
        m_stale_plan = false;
        size_t expected = statement.parameter_types.size();
        if (parameters.size() != expected)
            return db_error("execute failed",
                            fmt::format("the statement takes {} parameter{}, {} given", expected,
                                        expected == 1 ? "" : "s", parameters.size()));
        std::vector<PgParam> params;
        params.reserve(expected);
        for (size_t i = 0; i < expected; ++i)
            params.push_back(
                TRY(pg_param(parameters[i], i + 1, type_name(statement.parameter_types[i]))));
        std::vector<const char*> values(expected);
        std::vector<int> lengths(expected);
        std::vector<int> formats(expected);
        for (size_t i = 0; i < expected; ++i) {
            values[i] = params[i].is_null ? nullptr : params[i].text.c_str();
            lengths[i] = static_cast<int>(params[i].text.size());
            formats[i] = params[i].binary ? 1 : 0;
        }
        PGresult* result =
            m_pq.PQexecPrepared(m_connection, statement.name.c_str(), static_cast<int>(expected),
                                values.data(), lengths.data(), formats.data(), 0);
        ExecStatusType status = m_pq.PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = m_pq.PQresultErrorField(result, PG_DIAG_SQLSTATE);
            m_stale_plan = state && std::string_view(state) == "0A000";
            TevoCoreError error =
                db_error("execute failed", message_text(m_pq.PQresultErrorMessage(result)));
            m_pq.PQclear(result);
            return error;
        }
        QueryResult out = read_result(result);
        m_pq.PQclear(result);
        return out;
    }

    QueryResult read_result(PGresult* result) {
        QueryResult out;
        int columns = m_pq.PQnfields(result);
        std::vector<Oid> types(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            types[static_cast<size_t>(c)] = m_pq.PQftype(result, c);
            out.columns.push_back(
                ColumnMeta{utf8_text(m_pq.PQfname(result, c)), type_name(types[c])});
        }
        int rows = m_pq.PQntuples(result);
        out.rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            Row row;
            row.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(m_pq.PQgetisnull(result, r, c)
                                  ? Value()
                                  : column_value(result, r, c, out.columns[c].type_name));
            out.rows.push_back(std::move(row));
        }
        return out;
    }

    static std::string utf8_text(const char* text) {
        return utf8::encode(utf8::decode_lossy(text ? text : ""));
    }

    // One value of a row by its column's type; a type this module does not
    // read comes back as the server's text for it.
    Value column_value(PGresult* result, int row, int column, std::string_view type) {
        std::string_view text(m_pq.PQgetvalue(result, row, column),
                              static_cast<size_t>(m_pq.PQgetlength(result, row, column)));
        if (type == "bool")
            return Value::boolean(text == "t");
        if (type == "bytea") {
            size_t length = 0;
            unsigned char* bytes = m_pq.PQunescapeBytea(
                reinterpret_cast<const unsigned char*>(std::string(text).c_str()), &length);
            if (!bytes)
                return Value::binary(text);
            Value out =
                Value::binary(std::string_view(reinterpret_cast<const char*>(bytes), length));
            m_pq.PQfreemem(bytes);
            return out;
        }
        if (integer_range(type)) {
            int64_t number = 0;
            if (parse_integer(text, number))
                return Value::number(static_cast<double>(number));
        }
        if (type == "float4" || type == "float8")
            return float_value(text);
        return text_value(text);
    }

    // The server's name of a type, asked once per type and connection.
    const std::string& type_name(Oid type) {
        auto found = m_type_names.find(type);
        if (found != m_type_names.end())
            return found->second;
        std::string number = std::to_string(type);
        const char* values[] = {number.c_str()};
        PGresult* result = m_pq.PQexecParams(
            m_connection, "select typname from pg_catalog.pg_type where oid = $1::oid", 1, nullptr,
            values, nullptr, nullptr, 0);
        std::string name = "unknown";
        if (m_pq.PQresultStatus(result) == PGRES_TUPLES_OK && m_pq.PQntuples(result) == 1)
            name = m_pq.PQgetvalue(result, 0, 0);
        bool answered = m_pq.PQresultStatus(result) == PGRES_TUPLES_OK;
        m_pq.PQclear(result);
        if (!answered) {
            m_unanswered = std::move(name);
            return m_unanswered;
        }
        return m_type_names.emplace(type, std::move(name)).first->second;
    }

    const PqApi& m_pq;
    PGconn* m_connection;
    StatementCache<PgStatement> m_cache;
    std::vector<std::string> m_forgotten;
    absl::flat_hash_map<Oid, std::string> m_type_names;
    std::string m_unanswered;
    uint64_t m_statement_number = 0;
    bool m_stale_plan = false;
};

// Keywords that make libpq open a file of the client's (sslkey may also
// name a crypto engine to load). A URL can set any keyword, so these are
// refused while "fs" is denied; servicefile and sslkeylogfile come with
// later libpq versions.
constexpr std::string_view kFileKeywords[] = {"passfile", "service",   "servicefile",
                                              "sslcert",  "sslkey",    "sslrootcert",
                                              "sslcrl",   "sslcrldir", "sslkeylogfile"};

Result<void> refuse_named_files(NativeRuntime& runtime, const PqApi& pq, const std::string& url) {
    if (!runtime.is_denied(Capability::fs))
        return {};
    char* error = nullptr;
    PQconninfoOption* options = pq.PQconninfoParse(url.c_str(), &error);
    // A text libpq cannot read fails the connection before any file is opened.
    if (!options) {
        pq.PQfreemem(error);
        return {};
    }
    std::string named;
    for (const PQconninfoOption* option = options; option->keyword && named.empty(); ++option)
        if (option->val && std::ranges::find(kFileKeywords, std::string_view(option->keyword)) !=
                               std::end(kFileKeywords))
            named = option->keyword;
    pq.PQconninfoFree(options);
    if (named.empty())
        return {};
    return runtime.assert_capability(
        Capability::fs, fmt::format("DB.connect {} is denied by runtime policy", named));
}

} // namespace

Result<std::unique_ptr<Connection>> open_postgres(NativeRuntime& runtime, const DbTarget& target) {
    std::string shown_dsn = masked_dsn(fmt::format("dbi:Pg:{}", target.rest));
    auto failed = [&](std::string_view why) {
        return TevoCoreError::thrown(
            fmt::format("connect failed for DSN '{}': {}", shown_dsn, mask_secrets(why, target)));
    };
    std::string load_error;
    const PqApi* pq = pq_api(load_error);
    if (!pq)
        return failed(load_error);

    std::vector<std::pair<std::string, std::string>> settings;
    bool url = target.rest.starts_with("postgres://") || target.rest.starts_with("postgresql://");
    if (url) {
        TRY(refuse_named_files(runtime, *pq, target.rest));
        settings.emplace_back("dbname", target.rest);
    } else {
        static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
            {"host", "host"},         {"port", "port"}, {"dbname", "dbname"},
            {"database", "dbname"},   {"user", "user"}, {"username", "user"},
            {"password", "password"},
        };
        for (const auto& [key, keyword] : kKeys)
            if (const std::string* value = target.param(key))
                settings.emplace_back(keyword, *value);
    }
    settings.emplace_back("client_encoding", "UTF8");
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : settings) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // Only the URL form is expanded: a value never becomes more keywords.
    PGconn* connection = pq->PQconnectdbParams(keywords.data(), values.data(), url ? 1 : 0);
    if (!connection)
        return failed("out of memory");
    if (pq->PQstatus(connection) != CONNECTION_OK) {
        std::string why = message_text(pq->PQerrorMessage(connection));
        pq->PQfinish(connection);
        return failed(why);
    }
    return std::unique_ptr<Connection>(std::make_unique<PgConnection>(*pq, connection));
}

} // namespace tevo::stdlib::db
