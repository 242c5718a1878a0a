#include "runtime/stdlib/db/handles.h"

#include "common/white_space.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/db/db_state.h"
#include "runtime/stdlib/db/value_mapping.h"
#include "runtime/stdlib/sdk/capabilities.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {

// The id a handle object carries in its base value, if it carries one.
std::optional<std::string> carried_id(const Value& state) {
    const Value& table = through_cells(state);
    if (!table.is(Kind::Dict))
        return std::nullopt;
    const auto& entries = dict_buffer(table).entries;
    auto found = entries.find("id");
    if (found == entries.end())
        return std::nullopt;
    return render_string(found->second);
}

TevoCoreError unsupported(const NativeCall& call) {
    return unsupported_method(Unlisted::Thrown, call.name, call.class_name);
}

// A handle that carries no id answers no method.
Result<std::string> id_of(const NativeCall& call) {
    std::optional<std::string> id = carried_id(*call.state);
    if (!id)
        return unsupported(call);
    return *id;
}

Result<void> require_db(NativeCall& call) {
    return require_capability(call, Capability::db);
}

Value empty_array() {
    return make_array(Kind::Array, {});
}
Value empty_dict() {
    return make_dict(Kind::Dict, new DictBuffer());
}

Result<void> run(NativeRuntime& runtime, DbHandle& handle, std::string_view sql) {
    TRY(handle.connection->execute(runtime, sql, {}));
    return {};
}

// ---- DatabaseHandle ----

Result<Value> quote(NativeCall& call) {
    if (call.positional().empty())
        return Value::string("NULL");
    const Value& value = call.positional()[0];
    std::string text = render_string(value);
    std::optional<std::string> id = carried_id(*call.state);
    DbState& state = db_state(call.runtime);
    if (DbHandleEntry* entry = id ? state.handle(*id) : nullptr)
        return Value::string(
            TRY(entry->handle.connection->quote_text(text, through_cells(value).type_name())));
    return Value::string(standard_quote(text));
}

// Runs `sql` (or begins) on the handle; Null when the id is unknown.
Result<Value> on_handle(NativeCall& call, std::string_view sql) {
    TRY(require_db(call));
    std::string id = TRY(id_of(call));
    DbState& state = db_state(call.runtime);
    DbState::Use use(state);
    DbHandleEntry* entry = state.handle(id);
    if (!entry)
        return Value();
    if (sql.empty())
        TRY(begin_transaction(call.runtime, entry->handle));
    else
        TRY(run(call.runtime, entry->handle, sql));
    return state.object_with_id(HandleKind::Database, id);
}

Result<Value> begin(NativeCall& call) {
    return on_handle(call, {});
}
Result<Value> commit(NativeCall& call) {
    return on_handle(call, "commit");
}
Result<Value> rollback(NativeCall& call) {
    return on_handle(call, "rollback");
}

Result<Value> prepare(NativeCall& call) {
    TRY(require_db(call));
    std::string id = TRY(id_of(call));
    std::string sql =
        call.positional().empty() ? std::string() : render_string(call.positional()[0]);
    if (trim_white_space(sql).empty())
        return db_error("prepare failed", "empty SQL statement");
    DbState& state = db_state(call.runtime);
    DbState::Use use(state);
    if (DbHandleEntry* entry = state.handle(id))
        TRY(entry->handle.connection->check(call.runtime, sql));
    std::string statement_id = state.add_statement(id, std::move(sql));
    return state.object_with_id(HandleKind::Statement, statement_id);
}

// Runs the SQL once per parameter row; the first failure ends it.
Result<void> run_batch(NativeRuntime& runtime, DbHandle& handle, std::string_view sql,
                       const Value& rows) {
    for (const Value& row : array_values(rows))
        TRY(handle.connection->execute(runtime, sql, array_values(row)));
    return {};
}

Result<Value> handle_execute_batch(NativeCall& call) {
    TRY(require_db(call));
    std::string id = TRY(id_of(call));
    std::string sql =
        call.positional().empty() ? std::string() : render_string(call.positional()[0]);
    DbState& state = db_state(call.runtime);
    DbState::Use use(state);
    DbHandleEntry* entry = state.handle(id);
    if (!entry)
        return Value();
    TRY(run_batch(call.runtime, entry->handle, sql,
                  call.positional().size() > 1 ? call.positional()[1] : Value()));
    return state.object_with_id(HandleKind::Database, id);
}

// ---- StatementHandle ----

// The statement and its connection, when both are registered.
struct Target {
    DbStatement* statement;
    DbHandleEntry* handle;
};

Target find_target(DbState& state, const std::string& id) {
    DbStatement* statement = state.statement(id);
    return Target{statement, statement ? state.handle(statement->db_id) : nullptr};
}

Result<Value> execute(NativeCall& call) {
    TRY(require_db(call));
    std::string id = TRY(id_of(call));
    DbState& state = db_state(call.runtime);
    DbState::Use use(state);
    Target target = find_target(state, id);
    if (!target.statement || !target.handle)
        return Value();
    QueryResult result = TRY(target.handle->handle.connection->execute(
        call.runtime, target.statement->sql, call.positional()));
    target.statement->columns = std::move(result.columns);
    target.statement->rows = std::move(result.rows);
    target.statement->cursor = 0;
    return state.object_with_id(HandleKind::Statement, id);
}

Result<Value> statement_execute_batch(NativeCall& call) {
    TRY(require_db(call));
    std::string id = TRY(id_of(call));
    DbState& state = db_state(call.runtime);
    DbState::Use use(state);
    Target target = find_target(state, id);
    if (!target.statement || !target.handle)
        return Value();
    TRY(run_batch(call.runtime, target.handle->handle, target.statement->sql,
                  call.positional().empty() ? Value() : call.positional()[0]));
    return state.object_with_id(HandleKind::Statement, id);
}

enum class Form : uint8_t { Dict, Array };

// The next row in a form, or the empty form once none is left; the
// cursor moves either way.
Value next_row(DbStatement* statement, Form form, bool typed) {
    if (!statement)
        return form == Form::Dict ? empty_dict() : empty_array();
    uint64_t index = statement->cursor;
    if (statement->cursor != UINT64_MAX)
        ++statement->cursor;
    if (index >= statement->rows.size())
        return form == Form::Dict ? empty_dict() : empty_array();
    const Row& row = statement->rows[index];
    const std::vector<ColumnMeta>& columns = statement->columns;
    auto value_at = [&](size_t i) {
        if (!typed)
            return row[i];
        return coerce_db_value(row[i],
                               i < columns.size() ? std::string_view(columns[i].type_name) : "");
    };
    if (form == Form::Array) {
        std::vector<Value> items;
        items.reserve(row.size());
        for (size_t i = 0; i < row.size(); ++i)
            items.push_back(value_at(i));
        return make_array(Kind::Array, std::move(items));
    }
    auto* table = new DictBuffer();
    table->entries.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        table->entries.insert_or_assign(columns[i].name, i < row.size() ? value_at(i) : Value());
    return make_dict(Kind::Dict, table);
}

bool is_empty_form(const Value& row) {
    return row.is(Kind::Dict) ? dict_buffer(row).entries.empty() : array_items(row).empty();
}

std::vector<Value> remaining_rows(DbStatement* statement, Form form, bool typed) {
    std::vector<Value> rows;
    if (statement && statement->cursor < statement->rows.size())
        rows.reserve(statement->rows.size() - statement->cursor);
    for (;;) {
        Value row = next_row(statement, form, typed);
        if (is_empty_form(row))
            return rows;
        rows.push_back(std::move(row));
    }
}

template <Form F, bool Typed>
Result<Value> fetch_next(NativeCall& call) {
    std::string id = TRY(id_of(call));
    return next_row(db_state(call.runtime).statement(id), F, Typed);
}

template <Form F, bool Typed>
Result<Value> fetch_all(NativeCall& call) {
    std::string id = TRY(id_of(call));
    return make_array(Kind::Array, remaining_rows(db_state(call.runtime).statement(id), F, Typed));
}

Result<Value> to_iterator(NativeCall& call) {
    std::string id = TRY(id_of(call));
    return make_iterator(remaining_rows(db_state(call.runtime).statement(id), Form::Dict, true));
}

Result<Value> column_names(NativeCall& call) {
    std::string id = TRY(id_of(call));
    DbStatement* statement = db_state(call.runtime).statement(id);
    if (!statement)
        return Value();
    std::vector<Value> names;
    for (const ColumnMeta& column : statement->columns)
        names.push_back(Value::string(column.name));
    return make_array(Kind::Array, std::move(names));
}

Result<Value> column_types(NativeCall& call) {
    std::string id = TRY(id_of(call));
    DbStatement* statement = db_state(call.runtime).statement(id);
    if (!statement)
        return Value();
    std::vector<Value> types;
    for (const ColumnMeta& column : statement->columns) {
        auto* table = new DictBuffer();
        table->entries.emplace("name", Value::string(column.type_name));
        table->entries.emplace("code", Value::string(column.type_name));
        types.push_back(make_dict(Kind::Dict, table));
    }
    return make_array(Kind::Array, std::move(types));
}

// The entries read no named argument; they are handed over and ignored.
constexpr MethodRow kDatabaseMethods[] = {
    {"quote", quote, kPassed},     {"begin", begin, kPassed},
    {"commit", commit, kPassed},   {"rollback", rollback, kPassed},
    {"prepare", prepare, kPassed}, {"execute_batch", handle_execute_batch, kPassed},
};

constexpr MethodRow kStatementMethods[] = {
    {"execute", execute, kPassed},
    {"execute_batch", statement_execute_batch, kPassed},
    {"next_dict", fetch_next<Form::Dict, false>, kPassed},
    {"next_array", fetch_next<Form::Array, false>, kPassed},
    {"next_typed_dict", fetch_next<Form::Dict, true>, kPassed},
    {"next_typed_array", fetch_next<Form::Array, true>, kPassed},
    {"all_dict", fetch_all<Form::Dict, false>, kPassed},
    {"all_array", fetch_all<Form::Array, false>, kPassed},
    {"all_typed_dict", fetch_all<Form::Dict, true>, kPassed},
    {"all_typed_array", fetch_all<Form::Array, true>, kPassed},
    {"column_names", column_names, kPassed},
    {"column_types", column_types, kPassed},
    {"to_Iterator", to_iterator, kPassed},
};

} // namespace

constinit const std::span<const MethodRow> kDatabaseHandleMethods = kDatabaseMethods;
constinit const std::span<const MethodRow> kStatementHandleMethods = kStatementMethods;

Result<void> begin_transaction(NativeRuntime& runtime, DbHandle& handle) {
    if (handle.connection->driver() == DbDriver::SQLite && handle.settings.isolation_level)
        return run(runtime, handle,
                   fmt::format("begin {} transaction", *handle.settings.isolation_level));
    return run(runtime, handle, "begin");
}

SqlIdentifierQuote identifier_quote(NativeRuntime& runtime, const Value& db) {
    static const Symbol kDatabaseHandle = Symbol::intern("DatabaseHandle");
    if (!db.is(Kind::Object))
        return {};
    auto* object = db.as<ObjectValue>();
    if (!object->klass || object->klass->name != kDatabaseHandle)
        return {};
    std::optional<std::string> id = carried_id(object->base);
    DbHandleEntry* entry = id ? db_state(runtime).handle(*id) : nullptr;
    if (entry && entry->handle.connection->driver() == DbDriver::MySQL)
        return SqlIdentifierQuote{'`'};
    return {};
}

std::string standard_quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

TevoCoreError db_error(std::string_view word, std::string_view detail) {
    return TevoCoreError::thrown(fmt::format("{}: {}", word, detail));
}

} // namespace tevo::stdlib::db
