#pragma once

// The registry of one runtime's connections and statements. Scripts hold
// only objects carrying an id (db-1, stmt-1, ...); ids are never reused.
// A statement, with its buffered rows, goes when the last object carrying
// its id is released; a connection goes, and closes, once its objects and
// its statements are all gone. The registry dies with the runtime.

#include "runtime/stdlib/db/connection.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <string>
#include <vector>

namespace tevo::stdlib::db {

struct DbStatement {
    std::string db_id;
    std::string sql;
    std::vector<ColumnMeta> columns;
    std::vector<Row> rows;
    uint64_t cursor = 0;
    uint64_t objects = 0;
};

struct DbHandleEntry {
    DbHandle handle;
    uint64_t objects = 0;
    uint64_t statements = 0;
};

enum class HandleKind : uint8_t { Database, Statement };

class DbState : public std::enable_shared_from_this<DbState> {
public:
    DbHandleEntry* handle(const std::string& id);
    DbStatement* statement(const std::string& id);

    // Registers and returns the new entry's id.
    std::string add_handle(DbHandle handle);
    std::string add_statement(std::string db_id, std::string sql);

    // An object carrying the id: DatabaseHandle or StatementHandle, with a
    // declared String field `id` and the Dict {id} as its base value.
    Value object_with_id(HandleKind kind, const std::string& id);

    size_t handle_count() const { return m_handles.size(); }
    size_t statement_count() const { return m_statements.size(); }

    // Held while a method works on entries: releases that happen meanwhile
    // wait until the outermost use ends.
    class Use {
    public:
        explicit Use(DbState& state) : m_state(state) { ++m_state.m_uses; }
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        DbState& m_state;
    };

    void release(HandleKind kind, const std::string& id);

private:
    void release_now(HandleKind kind, const std::string& id);
    void forget_handle_if_unused(const std::string& id);

    absl::flat_hash_map<std::string, std::unique_ptr<DbHandleEntry>> m_handles;
    absl::flat_hash_map<std::string, std::unique_ptr<DbStatement>> m_statements;
    uint64_t m_next_db = 0;
    uint64_t m_next_stmt = 0;
    uint32_t m_uses = 0;
    std::vector<std::pair<HandleKind, std::string>> m_pending;
};

// The runtime's registry, made at first use.
DbState& db_state(NativeRuntime& runtime);

} // namespace tevo::stdlib::db
