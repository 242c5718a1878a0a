#pragma once

// Where the backend gets its GtkApi. The table is loaded by the first
// operation that needs GTK and kept for the life of the process; a failed
// load is not remembered, so the next operation tries again. The toolkit
// belongs to the thread that loaded it: any other thread (a worker) is
// refused instead of touching it.

#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace tevo::stdlib::gui::gtk_backend {

class ApiCache {
public:
    using Loader = Result<GtkApi> (*)();
    explicit ApiCache(Loader loader) : m_loader(loader) {}

    // The table, loading it when none is loaded yet.
    Result<const GtkApi*> get();

private:
    Loader m_loader;
    std::mutex m_loading;
    std::optional<GtkApi> m_table;
    std::thread::id m_owner;
    std::atomic<bool> m_loaded{false};
};

// The table of the process's GTK.
Result<const GtkApi*> gtk_api();

} // namespace tevo::stdlib::gui::gtk_backend
