/*
 * Looks up, hands over and drops registry entries, and gives each thread its own backend state,
 * built on that thread's first call.
 */
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"

namespace tevo::stdlib::gui::gtk_backend {

ObjectKey object_key(const Value& value) {
    return value.is(Kind::Object) ? value.record() : nullptr;
}

void* Registry::take(ObjectKey key) {
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    void* pointer = found->second;
    m_entries.erase(found);
    return pointer;
}

// A key registered again for a newer object keeps its entry when the older one is destroyed late,
// because the pointers no longer match.
void Registry::forget(ObjectKey key, const void* pointer) {
    auto found = m_entries.find(key);
    if (found != m_entries.end() && found->second == pointer)
        m_entries.erase(found);
}

std::vector<void*> Registry::pointers() const {
    std::vector<void*> named;
    named.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        named.push_back(entry.second);
    return named;
}

BackendState& backend_state() {
    thread_local BackendState state;
    return state;
}

} // namespace tevo::stdlib::gui::gtk_backend
