// Rows between CSV files and database tables. The database is reached
// only through method calls by name (prepare, execute, all_dict, begin,
// commit), so any object answering them serves. Values always travel as
// parameters; table and column names are quoted as identifiers in the
// style of the database behind the handle.

#include "common/sql_identifiers.h"
#include "runtime/stdlib/csv/csv_encode.h"
#include "runtime/stdlib/csv/csv_objects.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tevo::stdlib::csv {

namespace {

Result<Value> db_call(NativeRuntime& runtime, const Value& receiver, std::string_view method,
                      Positional arguments) {
    return runtime.call_method_named(receiver, method, CallArguments{std::move(arguments), {}});
}

// prepare returns the statement that execute is then called on; an error in either ends the call.
// The parameters stand in the order of the question marks in the SQL.
Result<Value> db_exec(NativeRuntime& runtime, const Value& db, std::string sql,
                      Positional parameters) {
    Value statement = TRY(db_call(runtime, db, "prepare", {Value::string(std::move(sql))}));
    return db_call(runtime, statement, "execute", std::move(parameters));
}

// The result of execute is ignored; the rows come from a third call, all_dict, on the same
// statement. An answer that is not an Array counts as no rows.
Result<std::vector<Value>> db_query_all_dict(NativeRuntime& runtime, const Value& db,
                                             std::string sql, Positional parameters) {
    Value statement = TRY(db_call(runtime, db, "prepare", {Value::string(std::move(sql))}));
    TRY(db_call(runtime, statement, "execute", std::move(parameters)));
    Value rows = TRY(db_call(runtime, statement, "all_dict", {}));
    const Value* array = array_of(rows);
    return array ? array_items(*array).to_vector() : std::vector<Value>();
}

// An argument without a text form gives an empty string, not an error. dump_query() also reads its
// SQL through this.
std::string table_argument(const Positional& arguments, size_t index) {
    return stringify(argument_or_null(arguments, index)).value_or(std::string());
}

const Value* options_dict(const Value& options) {
    return dict_of(options);
}

// Options that are not given, a missing key and a value that is not a Dict give an empty map,
// which callers take as nothing set. Entries whose value has no text form are left out.
absl::flat_hash_map<std::string, std::string> text_map(const Value* options, std::string_view key) {
    absl::flat_hash_map<std::string, std::string> map;
    if (!options)
        return map;
    const auto& entries = dict_buffer(*options).entries;
    auto found = entries.find(std::string(key));
    if (found == entries.end())
        return map;
    if (const Value* dict = dict_of(found->second))
        for (const auto& [name, value] : dict_buffer(*dict).entries)
            if (std::optional<std::string> text = stringify(value))
                map.emplace(name, std::move(*text));
    return map;
}

Value option(const Value* options, std::string_view key) {
    if (!options)
        return Value();
    const auto& entries = dict_buffer(*options).entries;
    auto found = entries.find(std::string(key));
    return found == entries.end() ? Value() : found->second;
}

// column_types, when it has entries, lists the columns completely and the rows are not looked at.
// Otherwise the keys of the first Dict row become columns of type text; a key found only in later
// rows gets none.
std::string create_table_sql(const SqlIdentifierQuote& quote, const std::string& table,
                             const std::vector<Value>& rows, const Value* options) {
    absl::flat_hash_map<std::string, std::string> types = text_map(options, "column_types");
    if (types.empty())
        for (const Value& row : rows)
            if (const Value* dict = dict_of(row)) {
                for (const auto& [name, value] : dict_buffer(*dict).entries)
                    types.emplace(name, "text");
                break;
            }
    std::vector<std::string> definitions;
    definitions.reserve(types.size());
    for (const auto& [name, type] : types)
        definitions.push_back(fmt::format("{} {}", quote.column(name), type));
    // A hash map has no fixed order, so sorting gives the same statement for the same columns each
    // time: b int and a text come out as a text, b int.
    std::sort(definitions.begin(), definitions.end());
    return fmt::format("create table {} ({})", quote.table(table), fmt::join(definitions, ", "));
}

// Columns a and b give insert into t (a, b) values (?, ?), quoting aside. The parameters must
// later come in this same order, which values_in_column_order() sees to.
std::string insert_sql(const SqlIdentifierQuote& quote, const std::string& table,
                       const std::vector<std::string>& columns) {
    std::string names;
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            names += ", ";
            marks += ", ";
        }
        names += quote.column(columns[i]);
        marks += '?';
    }
    return fmt::format("insert into {} ({}) values ({})", quote.table(table), names, marks);
}

// The row with its keys renamed by the column map (a later key wins a clash).
Value renamed_row(const Value& row,
                  const absl::flat_hash_map<std::string, std::string>& column_map) {
    // Keys are taken in sorted order, so a clash ends the same way each time: with a mapped to x,
    // the row a = 1, x = 2 becomes x = 2, because x is handled after a.
    auto* table = new DictBuffer();
    for (const KeyText& key : *sorted_keys(dict_buffer(row))) {
        auto renamed = column_map.find(absl::string_view(key.data(), key.size()));
        std::string_view name =
            renamed == column_map.end() ? key.view() : std::string_view(renamed->second);
        table->entries.insert_or_assign(name, dict_buffer(row).entries.at(key));
    }
    return make_dict(Kind::Dict, table);
}

// The row's values in the order of `columns`, when its keys are exactly
// those columns.
bool values_in_column_order(const DictBuffer& row, const std::vector<std::string>& columns,
                            Positional& values) {
    // With equal counts and distinct columns, finding each column proves that the row has no other
    // key. After false the values may be partly filled, so they must not be used.
    if (row.entries.size() != columns.size())
        return false;
    values.clear();
    values.reserve(columns.size());
    for (const std::string& column : columns) {
        auto found = row.entries.find(column);
        if (found == row.entries.end())
            return false;
        values.push_back(found->second);
    }
    return true;
}

// Only the id column is compared. A row without an id counts as new, and the database is not
// asked.
Result<bool> row_exists(NativeRuntime& runtime, const Value& db, const SqlIdentifierQuote& quote,
                        const std::string& table, const Value& row) {
    const auto& entries = dict_buffer(row).entries;
    auto id = entries.find("id");
    if (id == entries.end())
        return false;
    std::string sql = fmt::format("select {} from {} where {} = ?", quote.column("id"),
                                  quote.table(table), quote.column("id"));
    return !TRY(db_query_all_dict(runtime, db, std::move(sql), {id->second})).empty();
}

// The quoting of the database behind `db`; without std/db no object is a
// database handle, and every one takes the standard quoting.
SqlIdentifierQuote identifier_quote(NativeRuntime& runtime, const Value& db) {
    const DatabaseService* database = services().database;
    return database ? database->identifier_quote(runtime, db) : SqlIdentifierQuote{};
}

// The file is written last, so a failed query or encoding leaves it as it was. The result is the
// first argument, as the caller gave it.
Result<Value> dump_rows(NativeCall& call, const std::string& path, const CsvConfig& config,
                        std::string sql, Positional parameters) {
    const Value& db = argument_or_null(call.positional(), 1);
    std::vector<Value> rows =
        TRY(db_query_all_dict(call.runtime, db, std::move(sql), std::move(parameters)));
    std::string text = TRY(encode_rows(config, make_array(Kind::Array, std::move(rows))));
    TRY(write_text_file(path, text, "dump"));
    return call.positional()[0];
}

} // namespace

// The file is read and decoded before the table is touched, so a failure there leaves the table
// alone. The result counts handled rows, which with conflict set to ignore includes rows already
// there: ten Dict rows of which three exist give 10.
Result<Value> load_table(NativeCall& call, const CsvConfig& object_config) {
    const Positional& arguments = call.positional();
    std::string path = TRY(extract_path(arguments, "CSV.load_table"));
    Value db = argument_or_null(arguments, 1);
    std::string table = table_argument(arguments, 2);
    const Value options_value = argument_or_null(arguments, 3);
    const Value* options = options_dict(options_value);
    NativeRuntime& runtime = call.runtime;
    SqlIdentifierQuote quote = identifier_quote(runtime, db);

    std::string text = TRY(load_text_file(path, "load", runtime.largest_text()));
    // A copy, so that the options of this call do not stay on the caller's config.
    CsvConfig config = object_config;
    if (options)
        config.apply_dict(dict_buffer(*options));
    Value decoded = TRY(decode_text(config, text, false));
    std::vector<Value> rows =
        decoded.is(Kind::Array) ? array_items(decoded).to_vector() : std::vector<Value>();

    if (option(options, "create_table").is_truthy())
        TRY(db_exec(runtime, db, create_table_sql(quote, table, rows, options), {}));
    bool transaction = option(options, "transaction").is_truthy();
    if (transaction)
        TRY(db_call(runtime, db, "begin", {}));
    // Only the exact text ignore turns the check on; it then costs one query for each row that has
    // an id.
    bool skip_existing = stringify(option(options, "conflict")) == "ignore";
    absl::flat_hash_map<std::string, std::string> column_map = text_map(options, "column_map");

    double handled = 0;
    std::vector<std::string> last_columns;
    // last_sql and last_columns must match at all times: a first row without keys equals the empty
    // column list and takes this statement as it is.
    std::string last_sql = insert_sql(quote, table, last_columns);
    for (Value& row : rows) {
        if (!row.is(Kind::Dict))
            continue;
        // Renamed first, so that the check for an existing row and the INSERT both see the names
        // used in the table.
        if (!column_map.empty())
            row = renamed_row(row, column_map);
        if (skip_existing && TRY(row_exists(runtime, db, quote, table, row))) {
            ++handled;
            continue;
        }
        // Rows of one file share their keys: the INSERT text is made again
        // only when they change.
        Positional parameters;
        if (!values_in_column_order(dict_buffer(row), last_columns, parameters)) {
            auto keys = sorted_keys(dict_buffer(row));
            last_columns.assign(keys->begin(), keys->end());
            last_sql = insert_sql(quote, table, last_columns);
            // Cannot fail now, since the columns are this row's own keys; it fills the parameters
            // in the order of the new statement.
            values_in_column_order(dict_buffer(row), last_columns, parameters);
        }
        TRY(db_exec(runtime, db, last_sql, std::move(parameters)));
        ++handled;
    }
    if (transaction)
        TRY(db_call(runtime, db, "commit", {}));
    return Value::number(handled);
}

Result<Value> dump_table(NativeCall& call, const CsvConfig& config) {
    std::string path = TRY(extract_path(call.positional(), "CSV.dump_table"));
    SqlIdentifierQuote quote =
        identifier_quote(call.runtime, argument_or_null(call.positional(), 1));
    std::string table = table_argument(call.positional(), 2);
    return dump_rows(call, path, config, fmt::format("select * from {}", quote.table(table)), {});
}

// The SQL is passed on as written. The parameters count only as an Array; otherwise the query runs
// with none.
Result<Value> dump_query(NativeCall& call, const CsvConfig& config) {
    std::string path = TRY(extract_path(call.positional(), "CSV.dump_query"));
    std::string sql = table_argument(call.positional(), 2);
    const Value parameters_value = argument_or_null(call.positional(), 3);
    const Value* parameters = array_of(parameters_value);
    return dump_rows(call, path, config, std::move(sql),
                     parameters ? array_items(*parameters).to_vector() : Positional());
}

} // namespace tevo::stdlib::csv
