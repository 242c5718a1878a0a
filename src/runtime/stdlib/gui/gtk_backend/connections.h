#pragma once

// Signal connections whose user data belongs to the connection: GTK
// deletes it through the connection's destroy notifier when the instance
// goes, never while a handler can still receive it.

#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"

#include <memory>

namespace tevo::stdlib::gui::gtk_backend {

// `handler` has the signal's own C signature with `Data*` last.
template <typename Data, typename Handler>
void connect_owned(const GtkApi& api, void* instance, const char* signal, Handler handler,
                   std::unique_ptr<Data> data) {
    ClosureNotify release = [](void* owned, void*) { delete static_cast<Data*>(owned); };
    api.g_signal_connect_data(instance, signal, reinterpret_cast<Callback>(handler), data.release(),
                              release, 0);
}

// Enters object -> `stored` into the registry until GTK destroys
// `watched` (the stored object itself, or the widget that owns it); the
// entry keeps the widget object alive meanwhile.
void register_until_destroyed(const GtkApi& api, Registry& registry, const Value& object,
                              void* stored, Widget* watched);
// The same under a key of the backend's own, keeping nothing alive.
void register_until_destroyed(const GtkApi& api, Registry& registry, ObjectKey key, void* stored,
                              Widget* watched);

// Adds the wait to those that end when `window` goes; `forget_wait` takes
// it out again.
void wait_on(const Widget* window, const SharedWait& wait);
void forget_wait(const Widget* window, const SharedWait& wait);
// Ends every wait on the window.
void end_waits(const Widget* window);
// Connects "destroy" of the window to `end_waits`.
void end_waits_when_destroyed(const GtkApi& api, Widget* window);

} // namespace tevo::stdlib::gui::gtk_backend
