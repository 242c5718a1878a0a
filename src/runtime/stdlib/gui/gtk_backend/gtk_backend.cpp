// The backend of this build: GTK 4, opened when the first window is shown
// or dialog run, never before.

#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/gtk_backend/dialogs.h"
#include "runtime/stdlib/gui/gtk_backend/native_windows.h"
#include "runtime/stdlib/gui/gtk_backend/property_sync.h"

namespace tevo::stdlib::gui {

namespace {

class GtkBackend final : public Backend {
public:
    void sync_property(const Value& object, Symbol name) override {
        gtk_backend::sync_property(object, name);
    }
    Result<void> show_window(NativeRuntime& runtime, const Value& window) override {
        return gtk_backend::show_window(runtime, window);
    }
    Result<void> run_window(NativeRuntime& runtime, const Value& window) override {
        return gtk_backend::run_window(runtime, window);
    }
    void destroy_window(const Value& window) override { gtk_backend::destroy_window(window); }
    Result<Value> file_dialog(NativeRuntime& runtime, std::string_view function,
                              const Value& options) override {
        return gtk_backend::native_file_dialog(runtime, function, options);
    }
    Result<Value> colour_dialog(NativeRuntime& runtime, const Value& options) override {
        return gtk_backend::native_colour_dialog(runtime, options);
    }
};

} // namespace

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<GtkBackend>();
}

} // namespace tevo::stdlib::gui

#if defined(__SANITIZE_ADDRESS__)
// The leak check of sanitizer builds overlooks the one-time allocations
// that the toolkit's font and drawing libraries keep for the life of the
// process. Only libraries that never call back into this program are
// named: GTK, GLib, GObject and GIO run our handlers, so an allocation of
// ours made under them would carry their frames too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n";
}
#endif
