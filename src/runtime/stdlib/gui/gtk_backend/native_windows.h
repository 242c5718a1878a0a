#pragma once

// The window side of the backend: bringing GTK up, the native window of a
// Window object, the main loop that `call` waits in, and the native
// dialogs. Every loop here ends when what it waits for answers or goes.

#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string_view>

namespace tevo::stdlib::gui::gtk_backend {

// The table of a GTK that is up, or why it cannot be.
Result<const GtkApi*> initialized_gtk();

Result<void> show_window(NativeRuntime& runtime, const Value& window);
Result<void> run_window(NativeRuntime& runtime, const Value& window);
void destroy_window(const Value& window);

// Iterates the main loop until the wait is done.
void iterate_until_done(const GtkApi& api, const Wait& wait);

} // namespace tevo::stdlib::gui::gtk_backend
