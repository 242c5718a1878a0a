/*
 * Loads the GTK function table on first use and hands it only to the thread that loaded it. Calls
 * after publication check an atomic flag without locking; the mutex serves those that arrive
 * earlier.
 */
#include "runtime/stdlib/gui/gtk_backend/api_cache.h"

#include "runtime/stdlib/gui/objects.h"

namespace tevo::stdlib::gui::gtk_backend {

namespace {

TevoCoreError other_thread() {
    return gui_error(kBackendError, "GTK4 is already in use by another thread");
}

} // namespace

Result<const GtkApi*> ApiCache::get() {
    // Once published, the table and its owner never change.
    if (m_loaded.load(std::memory_order_acquire)) [[likely]] {
        if (m_owner != std::this_thread::get_id())
            return other_thread();
        return &*m_table;
    }
    std::lock_guard<std::mutex> lock(m_loading);
    // Checked again because another thread may have finished loading while this one waited for the
    // lock.
    if (!m_loaded.load(std::memory_order_relaxed)) {
        m_table = TRY(m_loader());
        m_owner = std::this_thread::get_id();
        // Must come last: the release store makes the table and owner visible to the acquire load
        // above.
        m_loaded.store(true, std::memory_order_release);
    } else if (m_owner != std::this_thread::get_id()) {
        return other_thread();
    }
    return &*m_table;
}

Result<const GtkApi*> gtk_api() {
    static ApiCache cache(GtkApi::load);
    return cache.get();
}

} // namespace tevo::stdlib::gui::gtk_backend
