#pragma once

// From the toolkit to the script: the signals connected when widgets are
// built read the toolkit's state back into the widget's fields (with the
// echo flag on, so that nothing is pushed back) and then dispatch the
// widget's event. Listeners run inside the toolkit's callbacks; an error
// they end with cannot travel through the toolkit, so it is written to
// standard error and the application goes on.

#include "runtime/stdlib/gui/gtk_backend/gtk_api.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::gui::gtk_backend {

// What a signal reads back before its event is dispatched.
enum class SignalKind : uint8_t {
    Plain,               // nothing
    EntryText,           // the entry's text -> value
    CheckState,          // the check button's state -> checked
    RadioState,          // as CheckState, then the radio group
    DropDownSelection,   // the selected option -> value
    RangeValue,          // the scale's value -> value
    CalendarDay,         // the calendar's day -> value and the date entry
    CalendarDoubleClick, // as CalendarDay, then the popover closes
    ListBoxRow,          // the selected row -> selected_index
    TreeSelection,       // the selected row's path -> selected_path
};

// The user data of one connection, owned by it.
struct SignalHandler {
    std::string event;
    Value widget;
    // Does not keep the runtime alive: the runtime destroys the windows it
    // showed, and with them every connection, when it goes.
    KeptRuntime runtime;
    SignalKind kind;
};

// A handle to `runtime` for toolkit callbacks.
KeptRuntime callback_runtime(NativeRuntime& runtime);

// Connects a two-argument signal ("clicked", "toggled", "changed", ...).
void connect_widget_event(const GtkApi& api, void* instance, const char* signal,
                          NativeRuntime& runtime, const Value& widget, std::string_view event,
                          SignalKind kind);
// Connects "row-selected" or "row-activated" of a list box.
void connect_listbox_event(const GtkApi& api, Widget* list_box, const char* signal,
                           NativeRuntime& runtime, const Value& widget, std::string_view event);
// Connects "notify::selected".
void connect_widget_notify(const GtkApi& api, void* instance, NativeRuntime& runtime,
                           const Value& widget, std::string_view event, SignalKind kind);
// A click gesture on the widget; a CalendarDoubleClick answers only
// double clicks.
void connect_click_controller_with_kind(const GtkApi& api, Widget* target, NativeRuntime& runtime,
                                        const Value& widget, std::string_view event,
                                        SignalKind kind);

// Dispatches the event from inside a toolkit callback: with the echo flag
// off, any failure written to standard error.
void dispatch_from_toolkit(NativeRuntime& runtime, const Value& widget, std::string_view event);

} // namespace tevo::stdlib::gui::gtk_backend
