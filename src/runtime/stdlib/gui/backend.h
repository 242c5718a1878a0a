#pragma once

// Everything the object model hands to a native toolkit goes through one
// `Backend`: pushing a field write to a live native widget, showing,
// running and destroying the native window of a Window object, and the
// modal native dialogs. Nothing else in the model needs a toolkit; a build
// without one has a backend that refuses to show windows and run dialogs.
// The model checks the "gui" capability before it asks to show, run or
// open a dialog, so a backend need not.

#include "runtime/stdlib/sdk/native_runtime.h"

#include <memory>
#include <string_view>

namespace tevo::stdlib::gui {

class Backend {
public:
    virtual ~Backend() = default;

    // The field `name` of `object` was just written; a backend with a live
    // native widget for the object reads the new value from the object and
    // applies it. Objects without one, and fields the widget does not
    // show, are ignored. Runs on every field write: must be cheap then.
    virtual void sync_property(const Value& object, Symbol name) = 0;

    // Builds and presents the native window of a Window object.
    virtual Result<void> show_window(NativeRuntime& runtime, const Value& window) = 0;
    // Runs the toolkit's loop until the window's native window has closed
    // or been destroyed; shows it first when it has none.
    virtual Result<void> run_window(NativeRuntime& runtime, const Value& window) = 0;
    // Destroys the window's native window, if it has one; ends any
    // run_window waiting for it.
    virtual void destroy_window(const Value& window) = 0;

    // native_file_open, native_file_save, native_directory_open and
    // native_directory_save: a path String, an Array of them, or Null.
    virtual Result<Value> file_dialog(NativeRuntime& runtime, std::string_view function,
                                      const Value& options) = 0;
    // native_colour_picker: a "#rrggbb" String.
    virtual Result<Value> colour_dialog(NativeRuntime& runtime, const Value& options) = 0;
};

// The backend of this thread: the installed one, else the one
// `make_default_backend` makes on first use.
Backend& backend();

// Makes this thread's backend `replacement` and returns the one it
// replaces (null when none was made yet).
std::unique_ptr<Backend> install_backend(std::unique_ptr<Backend> replacement);

// The backend a thread starts with, made by the toolkit backend of the
// build (gtk_backend/). It must load no native library before a window is
// shown or a dialog is run.
std::unique_ptr<Backend> make_default_backend();

} // namespace tevo::stdlib::gui
