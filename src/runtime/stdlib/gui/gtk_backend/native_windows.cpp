#include "runtime/stdlib/gui/gtk_backend/native_windows.h"

#include "runtime/stdlib/gui/gtk_backend/api_cache.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/connections.h"
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/gtk_backend/widget_building.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/tree.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::gui::gtk_backend {

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// The native windows a runtime showed, while they exist. They go with the
// runtime, and with them every connection that could still call into it.
struct RuntimeWindows {
    Registry open;

    ~RuntimeWindows() {
        Result<const GtkApi*> api = gtk_api();
        if (api.is_error())
            return;
        // Destroying one window may destroy others: each is looked up again.
        for (void* native : open.pointers())
            if (open.take(native))
                api.value()->gtk_window_destroy(static_cast<Widget*>(native));
    }
};

int size_or(const Value& window, Symbol name, int fallback) {
    Value size = field(window, name);
    return size.is_number() ? saturating_int32(size.as_number()) : fallback;
}

Bool close_request(Widget*, SharedWait* wait) {
    if (wait)
        (*wait)->done = true;
    return 0;
}

} // namespace

Result<const GtkApi*> initialized_gtk() {
    const GtkApi* api = TRY(gtk_api());
    // GTK cannot be brought up a second time after a failed attempt (it
    // crashes): the first answer stands for the process. Only the thread
    // that owns the table gets here.
    static const bool initialized = api->gtk_init_check() != 0;
    if (!initialized)
        return gui_error(kBackendError,
                         "GTK4 could not initialize; check DISPLAY or WAYLAND_DISPLAY");
    return api;
}

Result<void> show_window(NativeRuntime& runtime, const Value& window) {
    const FieldNames& f = names();
    const GtkApi& api = *TRY(initialized_gtk());
    Widget* native = api.gtk_window_new();
    if (!native)
        return gui_error(kBackendError, "GTK4 could not create a window");
    api.gtk_window_set_title(native, c_string(string_field(window, f.title)).c_str());
    api.gtk_window_set_default_size(native, size_or(window, f.width, kDefaultWidth),
                                    size_or(window, f.height, kDefaultHeight));
    Value content = first_non_menu_child(window);
    if (!content.is_null()) {
        Result<Widget*> built = build_widget(api, runtime, content);
        if (built.is_error()) {
            api.gtk_window_destroy(native);
            return built.release_error();
        }
        api.gtk_window_set_child(native, built.value());
    }
    register_until_destroyed(api, backend_state().windows, window, native, native);
    end_waits_when_destroyed(api, native);
    register_until_destroyed(api, runtime.library_states().get<RuntimeWindows>().open, native,
                             native, native);
    api.gtk_window_present(native);
    return {};
}

Result<void> run_window(NativeRuntime& runtime, const Value& window) {
    const GtkApi& api = *TRY(gtk_api());
    if (field(window, names().closed).is_truthy())
        return {};
    Registry& windows = backend_state().windows;
    ObjectKey key = object_key(window);
    if (!windows.find(key))
        TRY(show_window(runtime, window));
    auto* native = windows.find_as<Widget>(key);
    if (!native)
        return {};
    auto wait = std::make_shared<Wait>();
    wait_on(native, wait);
    connect_owned(api, native, "close-request", close_request, std::make_unique<SharedWait>(wait));
    iterate_until_done(api, *wait);
    forget_wait(native, wait);
    return {};
}

void destroy_window(const Value& window) {
    // A window that was never shown has nothing to destroy: GTK is not
    // opened for it.
    Registry& windows = backend_state().windows;
    if (!windows.find(object_key(window)))
        return;
    Result<const GtkApi*> api = gtk_api();
    if (api.is_error())
        return;
    auto* native = static_cast<Widget*>(windows.take(object_key(window)));
    end_waits(native);
    api.value()->gtk_window_destroy(native);
}

void iterate_until_done(const GtkApi& api, const Wait& wait) {
    while (!wait.done)
        api.g_main_context_iteration(nullptr, 1);
}

} // namespace tevo::stdlib::gui::gtk_backend
