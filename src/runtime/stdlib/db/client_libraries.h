#pragma once

// The PostgreSQL and MariaDB client libraries, loaded at the first
// connection that needs one rather than with the program: they bring TLS,
// Kerberos and more with them, which a script that never connects should
// not pay for at start-up. Each table is filled once per process (safe
// from any thread) and then only read.

#include <libpq-fe.h>
#include <mysql.h>
#include <string>

namespace tevo::stdlib::db {

// clang-format off
#define TEVO_PQ_FUNCTIONS(X)                                                                         \
    X(PQconnectdbParams) X(PQstatus) X(PQerrorMessage) X(PQfinish) X(PQsetNoticeProcessor)           \
    X(PQprepare) X(PQdescribePrepared) X(PQexecPrepared) X(PQexecParams) X(PQexec) X(PQresultStatus) \
    X(PQresultErrorMessage) X(PQresultErrorField) X(PQclear) X(PQntuples) X(PQnfields) X(PQfname)    \
    X(PQftype) X(PQnparams) X(PQparamtype) X(PQgetvalue) X(PQgetlength) X(PQgetisnull)               \
    X(PQunescapeBytea) X(PQfreemem) X(PQescapeStringConn) X(PQtransactionStatus)                     \
    X(PQconninfoParse) X(PQconninfoFree)

#define TEVO_MYSQL_FUNCTIONS(X)                                                                  \
    X(mysql_server_init) X(mysql_init) X(mysql_options) X(mysql_real_connect) X(mysql_error)     \
    X(mysql_close) X(mysql_real_escape_string) X(mysql_stmt_init) X(mysql_stmt_prepare)          \
    X(mysql_stmt_param_count) X(mysql_stmt_bind_param) X(mysql_stmt_execute) X(mysql_stmt_error) \
    X(mysql_stmt_close) X(mysql_stmt_result_metadata) X(mysql_stmt_field_count)                  \
    X(mysql_stmt_bind_result) X(mysql_stmt_store_result) X(mysql_stmt_fetch)                     \
    X(mysql_stmt_fetch_column) X(mysql_stmt_free_result) X(mysql_stmt_next_result)               \
    X(mysql_stmt_reset) X(mysql_free_result) X(mysql_fetch_fields) X(mysql_num_fields)           \
    X(mysql_set_local_infile_handler) X(mysql_set_local_infile_default)
// clang-format on

#define TEVO_CLIENT_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;

struct PqApi {
    TEVO_PQ_FUNCTIONS(TEVO_CLIENT_FUNCTION_MEMBER)
};

struct MysqlApi {
    TEVO_MYSQL_FUNCTIONS(TEVO_CLIENT_FUNCTION_MEMBER)
};

// The loaded library, or null with the reason in `error`.
const PqApi* pq_api(std::string& error);
// The loaded library, set up for use from any thread, or null with the
// reason in `error`.
const MysqlApi* mysql_api(std::string& error);

} // namespace tevo::stdlib::db
