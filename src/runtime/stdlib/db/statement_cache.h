#pragma once

// A connection's prepared statements by SQL text, the most recently used
// first, at most a fixed number. The driver disposes of what falls out.

#include <absl/container/flat_hash_map.h>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tevo::stdlib::db {

template <typename Statement>
class StatementCache {
public:
    explicit StatementCache(size_t capacity) : m_capacity(capacity) {}

    Statement* find(std::string_view sql) {
        auto found = m_index.find(sql);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        return &found->second->second;
    }

    // Stores a statement; gives back the one pushed out, if any.
    std::optional<Statement> insert(std::string sql, Statement statement) {
        m_order.emplace_front(std::move(sql), std::move(statement));
        m_index.insert_or_assign(std::string_view(m_order.front().first), m_order.begin());
        if (m_order.size() <= m_capacity)
            return std::nullopt;
        return take(std::prev(m_order.end()));
    }

    std::optional<Statement> remove(std::string_view sql) {
        auto found = m_index.find(sql);
        if (found == m_index.end())
            return std::nullopt;
        return take(found->second);
    }

    // Every statement, emptying the cache.
    template <typename Each>
    void drain(Each each) {
        for (auto& [sql, statement] : m_order)
            each(statement);
        m_index.clear();
        m_order.clear();
    }

private:
    using Entry = std::pair<std::string, Statement>;

    std::optional<Statement> take(typename std::list<Entry>::iterator entry) {
        Statement statement = std::move(entry->second);
        m_index.erase(std::string_view(entry->first));
        m_order.erase(entry);
        return statement;
    }

    size_t m_capacity;
    std::list<Entry> m_order;
    absl::flat_hash_map<std::string_view, typename std::list<Entry>::iterator> m_index;
};

} // namespace tevo::stdlib::db
