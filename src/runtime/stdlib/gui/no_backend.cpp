// The backend of a build without a native toolkit: nothing is ever live,
// so field writes and destroying have nothing to do, and showing a window
// or running a dialog fails.

#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/objects.h"

namespace tevo::stdlib::gui {

namespace {

class NoBackend final : public Backend {
public:
    void sync_property(const Value&, Symbol) override {}
    Result<void> show_window(Runtime&, const Value&) override { return unavailable(); }
    Result<void> run_window(Runtime&, const Value&) override { return unavailable(); }
    void destroy_window(const Value&) override {}
    Result<Value> file_dialog(Runtime&, std::string_view, const Value&) override {
        return unavailable();
    }
    Result<Value> colour_dialog(Runtime&, const Value&) override { return unavailable(); }

private:
    static TevoCoreError unavailable() {
        return gui_error(kBackendError, "Could not load GTK4: this build has no GTK4 backend");
    }
};

} // namespace

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<NoBackend>();
}

} // namespace tevo::stdlib::gui
