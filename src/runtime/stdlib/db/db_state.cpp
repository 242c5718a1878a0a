#include "runtime/stdlib/db/db_state.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {

uint64_t next_number(uint64_t& counter) {
    if (counter != UINT64_MAX)
        ++counter;
    return counter;
}

// What a handle object holds of the registry: when the object goes, the
// registry, if it is still there, hears that one carrier of the id is gone.
class IdRelease final : public HeapObject {
public:
    IdRelease(std::weak_ptr<DbState> state, HandleKind kind, std::string id)
        : m_state(std::move(state)), m_kind(kind), m_id(std::move(id)) {}

protected:
    void drop_payload() override {
        if (std::shared_ptr<DbState> state = m_state.lock())
            state->release(m_kind, m_id);
        m_state.reset();
    }

private:
    std::weak_ptr<DbState> m_state;
    HandleKind m_kind;
    std::string m_id;
};

} // namespace

DbState& db_state(NativeRuntime& runtime) {
    return runtime.library_states().get<DbState>();
}

DbHandleEntry* DbState::handle(const std::string& id) {
    auto found = m_handles.find(id);
    return found == m_handles.end() ? nullptr : found->second.get();
}

DbStatement* DbState::statement(const std::string& id) {
    auto found = m_statements.find(id);
    return found == m_statements.end() ? nullptr : found->second.get();
}

std::string DbState::add_handle(DbHandle handle) {
    std::string id = fmt::format("db-{}", next_number(m_next_db));
    auto entry = std::make_unique<DbHandleEntry>();
    entry->handle = std::move(handle);
    m_handles.insert_or_assign(id, std::move(entry));
    return id;
}

std::string DbState::add_statement(std::string db_id, std::string sql) {
    std::string id = fmt::format("stmt-{}", next_number(m_next_stmt));
    if (DbHandleEntry* owner = handle(db_id))
        ++owner->statements;
    auto entry = std::make_unique<DbStatement>();
    entry->db_id = std::move(db_id);
    entry->sql = std::move(sql);
    m_statements.insert_or_assign(id, std::move(entry));
    return id;
}

Value DbState::object_with_id(HandleKind kind, const std::string& id) {
    static const NativeClassShape database_shape("DatabaseHandle", {{"id", "String"}});
    static const NativeClassShape statement_shape("StatementHandle", {{"id", "String"}});
    static const Symbol kId = Symbol::intern("id");
    auto* state = new DictBuffer();
    state->entries.emplace("id", Value::string(id));
    Value object =
        make_native_object(kind == HandleKind::Database ? database_shape : statement_shape,
                           {{kId, Value::string(id)}}, make_dict(Kind::Dict, state));
    if (kind == HandleKind::Database) {
        if (DbHandleEntry* entry = handle(id))
            ++entry->objects;
        else
            return object;
    } else {
        if (DbStatement* entry = statement(id))
            ++entry->objects;
        else
            return object;
    }
    object.as<ObjectValue>()->native_resource = Ref<IdRelease>::make(weak_from_this(), kind, id);
    return object;
}

DbState::Use::~Use() {
    if (--m_state.m_uses > 0 || m_state.m_pending.empty())
        return;
    // Hold the registry while releasing: the last release may come from a
    // hook whose object the runtime is letting go of.
    std::shared_ptr<DbState> keep = m_state.shared_from_this();
    ++m_state.m_uses;
    while (!m_state.m_pending.empty()) {
        auto [kind, id] = std::move(m_state.m_pending.back());
        m_state.m_pending.pop_back();
        m_state.release_now(kind, id);
    }
    --m_state.m_uses;
}

void DbState::release(HandleKind kind, const std::string& id) {
    if (m_uses > 0) {
        m_pending.emplace_back(kind, id);
        return;
    }
    Use use(*this);
    release_now(kind, id);
}

void DbState::release_now(HandleKind kind, const std::string& id) {
    if (kind == HandleKind::Database) {
        if (DbHandleEntry* entry = handle(id); entry && entry->objects > 0)
            --entry->objects;
        forget_handle_if_unused(id);
        return;
    }
    auto found = m_statements.find(id);
    if (found == m_statements.end() || --found->second->objects > 0)
        return;
    std::string db_id = std::move(found->second->db_id);
    m_statements.erase(found);
    if (DbHandleEntry* owner = handle(db_id); owner && owner->statements > 0)
        --owner->statements;
    forget_handle_if_unused(db_id);
}

void DbState::forget_handle_if_unused(const std::string& id) {
    auto found = m_handles.find(id);
    if (found != m_handles.end() && found->second->objects == 0 && found->second->statements == 0)
        m_handles.erase(found);
}

} // namespace tevo::stdlib::db
