#include "common/symbol.h"

#include <absl/container/flat_hash_map.h>
#include <deque>
#include <mutex>

namespace tevo {

namespace {

class Interner {
public:
    const Symbol::Data* intern(std::string_view text) {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(text);
        if (found != m_index.end())
            return found->second;
        const Symbol::Data& data = m_storage.emplace_back(
            Symbol::Data{std::string(text), static_cast<uint32_t>(m_storage.size())});
        m_index.emplace(std::string_view(data.text), &data);
        return &data;
    }

    const Symbol::Data* find(std::string_view text) {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(text);
        return found == m_index.end() ? nullptr : found->second;
    }

private:
    std::mutex m_mutex;
    std::deque<Symbol::Data> m_storage; // never moves what it holds
    absl::flat_hash_map<std::string_view, const Symbol::Data*> m_index;
};

Interner& interner() {
    static Interner* instance = new Interner; // lives as long as the symbols do
    return *instance;
}

// Each thread remembers the symbols it has seen, so that the common case
// takes no lock.
struct ThreadCache {
    // Keys view the interned texts themselves, which never move.
    absl::flat_hash_map<std::string_view, const Symbol::Data*> entries;
};

ThreadCache& thread_cache() {
    thread_local ThreadCache cache;
    return cache;
}

} // namespace

Symbol Symbol::intern(std::string_view text) {
    ThreadCache& cache = thread_cache();
    auto found = cache.entries.find(text);
    if (found != cache.entries.end())
        return Symbol(found->second);
    const Data* data = interner().intern(text);
    cache.entries.emplace(std::string_view(data->text), data);
    return Symbol(data);
}

Symbol Symbol::find(std::string_view text) {
    ThreadCache& cache = thread_cache();
    if (auto found = cache.entries.find(text); found != cache.entries.end())
        return Symbol(found->second);
    const Data* data = interner().find(text);
    if (data)
        cache.entries.emplace(std::string_view(data->text), data);
    return Symbol(data);
}

} // namespace tevo
