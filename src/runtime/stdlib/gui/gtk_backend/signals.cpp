/*
 * Carries GTK signals back to script objects. The connect functions give each connection a
 * SignalHandler, and the callbacks lead to widget_signal, which reads the toolkit's state into
 * fields with the echo flag on and then dispatches the event with it off. When a radio in a
 * RadioGroup becomes active, its group is brought into line and notified before the radio's own
 * event. The shared backend state also holds the flag that stops dispatching after the stack ran
 * out.
 */
#include "runtime/stdlib/gui/gtk_backend/signals.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/events.h"
#include "runtime/stdlib/gui/gtk_backend/api_cache.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/calendar_dates.h"
#include "runtime/stdlib/gui/gtk_backend/connections.h"
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/gtk_backend/list_models.h"
#include "runtime/stdlib/gui/gtk_backend/property_sync.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/selection.h"

namespace tevo::stdlib::gui::gtk_backend {

namespace {

void set_text_field(const Value& widget, Symbol name, std::string text) {
    set_field(widget, name, Value::string(std::move(text)));
}

// The day of the DatePicker's calendar goes to its `value` and its entry.
void read_calendar_day(const GtkApi& api, const Value& widget, Widget* calendar) {
    // Without a date text, both the field and the entry keep what they had.
    std::optional<std::string> text = calendar_date_text(api, calendar);
    if (!text)
        return;
    set_text_field(widget, names().value, *text);
    if (auto* entry = backend_state().date_entries.find_as<Widget>(object_key(widget)))
        api.gtk_editable_set_text(entry, c_string(*text).c_str());
}

// The drop-down was filled in the order of `options`, so its index selects the option directly.
// With three options, index 2 gives the last one; the toolkit's "nothing selected" position,
// 0xFFFFFFFF, fails the bounds test and stores an empty Value. The same test covers an options
// array that became shorter after the build.
void read_drop_down(const GtkApi& api, void* drop_down, const Value& widget) {
    unsigned index = api.gtk_drop_down_get_selected(static_cast<Widget*>(drop_down));
    std::vector<Value> options = array_elements(field(widget, names().options));
    set_field(widget, names().value,
              index < options.size() ? option_value(options[index]) : Value());
}

// The toolkit's state -> the widget's fields, with the echo flag on. A
// radio that became active returns the RadioGroup that must follow it.
std::optional<Value> read_back(const GtkApi& api, void* instance, const SignalHandler& handler) {
    const FieldNames& f = names();
    const Value& widget = handler.widget;
    BackendState& state = backend_state();
    ObjectKey key = object_key(widget);
    switch (handler.kind) {
    case SignalKind::Plain: break;
    case SignalKind::EntryText: {
        std::string text =
            text_from_toolkit(api.gtk_editable_get_text(static_cast<Widget*>(instance)));
        set_text_field(widget, f.value, text);
        // Input and DatePicker share this kind; the class test keeps the calendar step to the
        // DatePicker.
        if (is_object_of(widget, GuiClass::DatePicker))
            if (auto* calendar = state.calendars.find_as<Widget>(key))
                select_calendar_date(api, calendar, text);
        break;
    }
    case SignalKind::CheckState:
    case SignalKind::RadioState: {
        bool active = api.gtk_check_button_get_active(static_cast<Widget*>(instance)) != 0;
        set_field(widget, f.checked, Value::boolean(active));
        Value group = field(widget, f.parent);
        // Moving from radio A to radio B signals both. A stores checked as false and stops here; B
        // stores true and hands its own value to the group, so the group's value is written by the
        // radio that turned on.
        if (handler.kind == SignalKind::RadioState && active &&
            is_object_of(group, GuiClass::RadioGroup)) {
            set_field(group, f.value, field(widget, f.value));
            sync_radio_group_children(group);
            // The group is returned instead of pushed from here because the echo flag is still on,
            // and sync_property does nothing while it is.
            return group;
        }
        break;
    }
    case SignalKind::DropDownSelection: read_drop_down(api, instance, widget); break;
    case SignalKind::RangeValue:
        set_field(widget, f.value,
                  Value::number(api.gtk_range_get_value(static_cast<Widget*>(instance))));
        break;
    case SignalKind::CalendarDay:
        read_calendar_day(api, widget, static_cast<Widget*>(instance));
        break;
    case SignalKind::CalendarDoubleClick: {
        // The instance of this signal is the click gesture, not the calendar, so the calendar has
        // to be looked up by the object's key.
        auto* calendar = state.calendars.find_as<Widget>(key);
        if (!calendar)
            break;
        read_calendar_day(api, widget, calendar);
        if (auto* entry = state.date_entries.find_as<Widget>(key))
            api.gtk_widget_grab_focus(entry);
        if (auto* button = state.date_buttons.find_as<Widget>(key))
            api.gtk_menu_button_popdown(button);
        break;
    }
    case SignalKind::ListBoxRow:
        // The signal can also come when no row is selected; selected_index then keeps its last
        // value.
        if (Widget* row = api.gtk_list_box_get_selected_row(static_cast<Widget*>(instance)))
            set_field(widget, f.selected_index, Value::number(api.gtk_list_box_row_get_index(row)));
        break;
    case SignalKind::TreeSelection: {
        auto* row = api.gtk_single_selection_get_selected_item(static_cast<Object*>(instance));
        if (std::optional<Value> path = tree_list_row_path(api, row))
            set_field(widget, f.selected_path, std::move(*path));
        break;
    }
    }
    return std::nullopt;
}

// The radios of a group that one of them joined push their new states,
// then the group tells its listeners.
void follow_radio_group(NativeRuntime& runtime, const Value& group) {
    // Must run after the echo flag is off, or sync_property would ignore every radio. GTK signals
    // "toggled" only on a real change, so radios that already agree stay silent.
    for (const Value& radio : array_elements(radio_children(group)))
        sync_property(radio, names().checked);
    dispatch_from_toolkit(runtime, group, "change");
}

void widget_signal(void* instance, SignalHandler* handler) {
    if (!handler)
        return;
    Result<const GtkApi*> api = gtk_api();
    if (api.is_error())
        return;
    // The connection may go while its listeners run (one that closes the
    // window): what dispatching needs is copied first.
    KeptRuntime kept = handler->runtime;
    NativeRuntime& runtime = kept.runtime();
    Value widget = handler->widget;
    std::string event = handler->event;
    std::optional<Value> group;
    {
        // The scope ends before follow_radio_group, which depends on pushes being allowed again.
        // After read_back returns, the handler is not touched any more; the rest works on the
        // copies made above.
        EchoScope echo(true);
        group = read_back(*api.value(), instance, *handler);
    }
    if (group)
        follow_radio_group(runtime, *group);
    dispatch_from_toolkit(runtime, widget, event);
}

// "row-selected", "row-activated" and "notify::selected" pass one more argument before the user
// data. This signature skips it; with widget_signal connected directly, that argument would be
// taken for the handler.
void listbox_signal(void* instance, void*, SignalHandler* handler) {
    widget_signal(instance, handler);
}

// The toolkit counts presses in a row: the first click arrives as 1 and is dropped for
// CalendarDoubleClick, the second as 2 and goes through. Other kinds answer every press.
void gesture_pressed(Object* gesture, int presses, double, double, SignalHandler* handler) {
    if (handler && handler->kind == SignalKind::CalendarDoubleClick && presses <= 1)
        return;
    widget_signal(gesture, handler);
}

// The event name is copied into the handler because the connection outlives the caller's string
// view.
std::unique_ptr<SignalHandler> handler_for(NativeRuntime& runtime, const Value& widget,
                                           std::string_view event, SignalKind kind) {
    return std::make_unique<SignalHandler>(
        SignalHandler{std::string(event), widget, callback_runtime(runtime), kind});
}

} // namespace

KeptRuntime callback_runtime(NativeRuntime& runtime) {
    return runtime.kept();
}

void connect_widget_event(const GtkApi& api, void* instance, const char* signal,
                          NativeRuntime& runtime, const Value& widget, std::string_view event,
                          SignalKind kind) {
    connect_owned(api, instance, signal, widget_signal, handler_for(runtime, widget, event, kind));
}

void connect_listbox_event(const GtkApi& api, Widget* list_box, const char* signal,
                           NativeRuntime& runtime, const Value& widget, std::string_view event) {
    connect_owned(api, list_box, signal, listbox_signal,
                  handler_for(runtime, widget, event, SignalKind::ListBoxRow));
}

void connect_widget_notify(const GtkApi& api, void* instance, NativeRuntime& runtime,
                           const Value& widget, std::string_view event, SignalKind kind) {
    connect_owned(api, instance, "notify::selected", listbox_signal,
                  handler_for(runtime, widget, event, kind));
}

void connect_click_controller_with_kind(const GtkApi& api, Widget* target, NativeRuntime& runtime,
                                        const Value& widget, std::string_view event,
                                        SignalKind kind) {
    Object* gesture = api.gtk_gesture_click_new();
    if (!gesture)
        return;
    connect_owned(api, gesture, "pressed", gesture_pressed,
                  handler_for(runtime, widget, event, kind));
    // The target takes ownership of the gesture, so the gesture lives as long as the widget and
    // needs no release here.
    api.gtk_widget_add_controller(target, gesture);
}

void dispatch_from_toolkit(NativeRuntime& runtime, const Value& widget, std::string_view event) {
    BackendState& state = backend_state();
    // A listener whose writes make the toolkit signal again nests one
    // callback in another until the stack runs out. Each level the error
    // unwinds through may be signalled again (a text set is cleared, then
    // filled): dispatching those would start the descent anew, level by
    // level, so nothing is dispatched until the nest has unwound.
    if (state.unwinding)
        return;
    NestScope nest;
    // This can run while an outer read-back has the echo flag on. It is switched off so that the
    // fields a listener writes reach their widgets.
    EchoScope echo(false);
    Result<Value> dispatched = dispatch_named_event(runtime, widget, event, Value());
    if (dispatched.is_error()) {
        const TevoCoreError& error = dispatched.error();
        Result<void> written = runtime.emit_stderr(error.display() + "\n");
        (void)written;
        // The flag is set while this level still counts as part of the nest, so the outer levels
        // find it on when the toolkit signals them again.
        if (error.is_stack_exhausted())
            state.unwinding = true;
    }
}

} // namespace tevo::stdlib::gui::gtk_backend
