/*
 * Ties registry entries and waits to the lifetime of GTK widgets. Registering stores a pointer and
 * hooks "destroy", whose handler drops the entry again. Waits sit in per-window lists in the
 * calling thread's state, and a window's "destroy" marks them done so that their loops can stop.
 */
#include "runtime/stdlib/gui/gtk_backend/connections.h"

namespace tevo::stdlib::gui::gtk_backend {

namespace {

// What the destroy handler needs to undo one registration. `object` is never read; it is null when
// the key is the backend's own.
struct EntryWatch {
    Registry* registry;
    ObjectKey key;
    void* stored;
    Value object;
};

void on_destroy(Widget*, EntryWatch* watch) {
    watch->registry->forget(watch->key, watch->stored);
}

void watch(const GtkApi& api, Registry& registry, ObjectKey key, Value keep, void* stored,
           Widget* watched) {
    registry.insert(key, stored);
    connect_owned(
        api, watched, "destroy", on_destroy,
        std::make_unique<EntryWatch>(EntryWatch{&registry, key, stored, std::move(keep)}));
}

void on_window_destroy(Widget* window, void*) {
    end_waits(window);
}

} // namespace

void register_until_destroyed(const GtkApi& api, Registry& registry, const Value& object,
                              void* stored, Widget* watched) {
    watch(api, registry, object_key(object), object, stored, watched);
}

void register_until_destroyed(const GtkApi& api, Registry& registry, ObjectKey key, void* stored,
                              Widget* watched) {
    watch(api, registry, key, Value(), stored, watched);
}

void wait_on(const Widget* window, const SharedWait& wait) {
    backend_state().waits[window].push_back(wait);
}

void forget_wait(const Widget* window, const SharedWait& wait) {
    auto& waits = backend_state().waits;
    auto found = waits.find(window);
    if (found == waits.end())
        return;
    // Shared pointers compare by address, so only this wait leaves the list and others nested on
    // the same window stay.
    std::erase(found->second, wait);
    if (found->second.empty())
        waits.erase(found);
}

// Only sets the flags: the list stays in place until each waiter takes its own wait out with
// `forget_wait`.
void end_waits(const Widget* window) {
    auto& waits = backend_state().waits;
    auto found = waits.find(window);
    if (found != waits.end())
        for (const SharedWait& wait : found->second)
            wait->done = true;
}

void end_waits_when_destroyed(const GtkApi& api, Widget* window) {
    api.g_signal_connect_data(window, "destroy", reinterpret_cast<Callback>(on_window_destroy),
                              nullptr, nullptr, 0);
}

} // namespace tevo::stdlib::gui::gtk_backend
