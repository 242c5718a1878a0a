#pragma once

// Widget objects -> live toolkit widgets: the class name picks the
// widget, the fields give its properties, its signals are connected, and
// the widget is registered so that later field writes reach it.

#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::gui::gtk_backend {

// The toolkit widget for the object and its subtree.
Result<Widget*> build_widget(const GtkApi& api, NativeRuntime& runtime, const Value& widget);

// The margins of `padding`, the fraction of a Progress, the size request
// of the geometry fields: applied at build and again when they change.
void apply_padding(const GtkApi& api, const Value& widget, Widget* native);
void apply_progress(const GtkApi& api, const Value& widget, Widget* progress_bar);
void apply_size_request(const GtkApi& api, const Value& widget, Widget* native);

} // namespace tevo::stdlib::gui::gtk_backend
