#include "runtime/value/free_names.h"

#include <algorithm>
#include <vector>

namespace tevo {

namespace {

// When names last gained a binding in a scope that remembered searches
// pass over: the clock counts changes, and an entry made at or after a
// name's stamp still holds.
struct ChangeClock {
    // Stamps by symbol id up to this bound; a larger id stamps every name.
    static constexpr uint32_t kDirectIds = 1u << 20;
    uint64_t now = 0;
    uint64_t every_name = 0;
    std::vector<uint64_t> by_name;

    uint64_t stamp_of(Symbol name) const {
        uint32_t id = name.id();
        uint64_t own = id < by_name.size() ? by_name[id] : 0;
        return own > every_name ? own : every_name;
    }
};

thread_local ChangeClock t_clock;

} // namespace

std::optional<Environment*> FreeNameCache::lookup(Symbol name) const {
    auto found = m_entries.find(name);
    if (found == m_entries.end() || found->second.stamp < t_clock.stamp_of(name))
        return std::nullopt;
    return found->second.resume;
}

void FreeNameCache::remember(Symbol name, Environment* resume) {
    m_entries.insert_or_assign(name, Entry{resume, t_clock.now});
}

void note_binding_added(Symbol name) {
    ChangeClock& clock = t_clock;
    uint64_t stamp = ++clock.now;
    uint32_t id = name.id();
    if (id >= ChangeClock::kDirectIds) {
        clock.every_name = stamp;
        return;
    }
    if (id >= clock.by_name.size())
        clock.by_name.resize(std::max<size_t>(id + 1, clock.by_name.size() * 2), 0);
    clock.by_name[id] = stamp;
}

void note_every_name_changed() {
    t_clock.every_name = ++t_clock.now;
}

} // namespace tevo
