/*
 * Builds a tree of GTK widgets from a tree of script objects, and holds the helpers for padding,
 * progress and size that live updates share. build_widget resolves the class, build_by_class picks
 * a builder, and containers call build_widget again for their children, so an error in a child
 * ends the whole build. The builders here fill a widget before connecting its signals, which keeps
 * the initial state from dispatching events. A builder reports a toolkit failure as null, which
 * build_widget turns into an error; otherwise it registers the widget under its object and applies
 * the common fields.
 */
#include "runtime/stdlib/gui/gtk_backend/widget_building.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/calendar_dates.h"
#include "runtime/stdlib/gui/gtk_backend/connections.h"
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/gtk_backend/list_models.h"
#include "runtime/stdlib/gui/gtk_backend/signals.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

using G = GuiClass;

// The class the object is built as: its class's name when that is a GUI
// class; a box for every other name and for values that are not Objects.
std::optional<GuiClass> built_class(const Value& widget) {
    if (!widget.is(Kind::Object))
        return std::nullopt;
    return gui_class_named(widget.as<ObjectValue>()->klass->name.view());
}

// The result is a temporary in every toolkit call that uses it: its c_str() is valid until that
// call returns and must not be stored.
std::string text_of(const Value& widget, Symbol name) {
    return c_string(string_field(widget, name));
}

// Only the exact text "vertical" counts; an empty or differently spelled value gives a horizontal
// widget.
int orientation_of(const Value& widget) {
    return string_field(widget, names().orientation) == "vertical" ? kVertical : kHorizontal;
}

// Takes the raw field text, since the conversion for C happens here. An xalign of 0 puts the text
// at the start of the label; GTK would centre it.
Widget* new_label(const GtkApi& api, const std::string& text) {
    Widget* label = api.gtk_label_new(c_string(text).c_str());
    if (label)
        api.gtk_label_set_xalign(label, 0.0F);
    return label;
}

Result<Widget*> build_box(const GtkApi& api, NativeRuntime& runtime, const Value& widget,
                          int orientation) {
    const FieldNames& f = names();
    Value gap = field(widget, f.gap);
    // A gap that is not a number means no spacing; a number too large for the toolkit's int is
    // clamped.
    int spacing = gap.is_number() ? saturating_int32(gap.as_number()) : 0;
    Widget* box = api.gtk_box_new(orientation, spacing);
    if (!box)
        return box;
    bool radio_group = is_object_of(widget, G::RadioGroup);
    Widget* leader = nullptr;
    for (const Value& child : array_elements(field(widget, f.children))) {
        if (is_menu_kind(child))
            continue;
        Widget* built = TRY(build_widget(api, runtime, child));
        if (radio_group && is_object_of(child, G::Radio)) {
            // The first Radio among the direct children leads, and each later one joins its group,
            // so that the toolkit lets only one be active. With the children Radio A, Label, Radio
            // B, A becomes the leader, the label is just appended and B joins A.
            if (leader)
                api.gtk_check_button_set_group(built, leader);
            else
                leader = built;
        }
        api.gtk_box_append(box, built);
    }
    return box;
}

Result<Widget*> build_frame(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    Widget* frame = api.gtk_frame_new(text_of(widget, names().label).c_str());
    if (!frame)
        return frame;
    std::vector<Value> children = array_elements(field(widget, names().children));
    std::erase_if(children, is_menu_kind);
    // A GTK frame holds a single child. Menus are removed before counting, so a menu and one label
    // still put the label straight into the frame; only two or more remaining children need the
    // extra column. With none left the frame stays empty.
    if (children.size() == 1) {
        api.gtk_frame_set_child(frame, TRY(build_widget(api, runtime, children[0])));
    } else if (children.size() > 1) {
        Widget* column = api.gtk_box_new(kVertical, 4);
        for (const Value& child : children)
            api.gtk_box_append(column, TRY(build_widget(api, runtime, child)));
        api.gtk_frame_set_child(frame, column);
    }
    return frame;
}

Result<Widget*> build_tabs(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    Widget* notebook = api.gtk_notebook_new();
    if (!notebook)
        return notebook;
    for (const Value& child : array_elements(field(widget, names().children))) {
        Widget* page = TRY(build_widget(api, runtime, child));
        // The tab's text is the title field of the child itself, not of the Tabs object.
        Widget* tab_label = api.gtk_label_new(text_of(child, names().title).c_str());
        api.gtk_notebook_append_page(notebook, page, tab_label);
    }
    return notebook;
}

Widget* build_text(const GtkApi& api, const Value& widget, G klass) {
    const FieldNames& f = names();
    Widget* label = nullptr;
    switch (klass) {
    case G::Label: return new_label(api, string_field(widget, f.text));
    case G::Text: {
        label = new_label(api, string_field(widget, f.value));
        Value wrap = field(widget, f.wrap);
        // An unset wrap field means wrapping is on; only a value that is present can turn it off.
        if (label)
            api.gtk_label_set_wrap(label, wrap.is_null() || bool_field(widget, f.wrap));
        return label;
    }
    default:
        // RichText starts as an empty label so that its content is set once, as markup, while the
        // alignment still comes from new_label. It always wraps.
        label = new_label(api, "");
        if (label) {
            api.gtk_label_set_markup(label, text_of(widget, f.value).c_str());
            api.gtk_label_set_wrap(label, 1);
        }
        return label;
    }
}

Widget* build_image(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    std::string source = string_field(widget, names().src);
    // Without a source the alt text stands in as a label. Neither widget has a click signal of its
    // own, so the same gesture serves both.
    Widget* image = source.empty() ? api.gtk_label_new(text_of(widget, names().alt).c_str())
                                   : api.gtk_picture_new_for_filename(c_string(source).c_str());
    if (image)
        connect_click_controller_with_kind(api, image, runtime, widget, "click", SignalKind::Plain);
    return image;
}

Widget* build_input(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    Widget* entry = api.gtk_entry_new();
    if (!entry)
        return entry;
    // Set before "changed" is connected: otherwise the initial text would already dispatch an
    // "input" event.
    api.gtk_editable_set_text(entry, text_of(widget, names().value).c_str());
    connect_widget_event(api, entry, "changed", runtime, widget, "input", SignalKind::EntryText);
    return entry;
}

// Checkbox and Radio are the same GTK widget and signal. They differ in the kind, which for
// RadioState also updates the RadioGroup, and in the grouping that build_box does afterwards.
Widget* build_check(const GtkApi& api, NativeRuntime& runtime, const Value& widget,
                    SignalKind kind) {
    Widget* check = api.gtk_check_button_new_with_label(text_of(widget, names().label).c_str());
    if (!check)
        return check;
    api.gtk_check_button_set_active(check, bool_field(widget, names().checked));
    connect_widget_event(api, check, "toggled", runtime, widget, "change", kind);
    return check;
}

Widget* build_select(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    std::vector<std::string> labels;
    for (const Value& option : array_elements(field(widget, names().options)))
        labels.push_back(c_string(item_label(option)));
    // The toolkit wants an array of C strings that ends with null, so two options give three
    // entries. The pointers lead into `labels`, which must be complete before the first one is
    // taken, since growing it could move the strings, and must live until the drop-down is
    // created.
    std::vector<const char*> strings;
    strings.reserve(labels.size() + 1);
    for (const std::string& label : labels)
        strings.push_back(label.c_str());
    strings.push_back(nullptr);
    Widget* drop_down = api.gtk_drop_down_new_from_strings(strings.data());
    if (!drop_down)
        return drop_down;
    // If no option matches, the selection the toolkit starts with stays. Setting it before the
    // connection keeps it from being reported as a change.
    if (std::optional<uint32_t> index = selected_option_index(widget))
        api.gtk_drop_down_set_selected(drop_down, *index);
    connect_widget_notify(api, drop_down, runtime, widget, "change", SignalKind::DropDownSelection);
    return drop_down;
}

Widget* build_slider(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    const FieldNames& f = names();
    // Missing limits give a scale from 0 to 100 in steps of 1.
    Widget* scale =
        api.gtk_scale_new_with_range(orientation_of(widget), number_or(widget, f.min, 0),
                                     number_or(widget, f.max, 100), number_or(widget, f.step, 1));
    if (!scale)
        return scale;
    // GTK clamps the value to the range, which is why the range comes first: 250 on the default
    // range shows as 100. The object's field keeps 250, as nothing is connected yet that would
    // read the scale back.
    api.gtk_range_set_value(scale, number_field(widget));
    connect_widget_event(api, scale, "value-changed", runtime, widget, "change",
                         SignalKind::RangeValue);
    return scale;
}

Widget* build_progress(const GtkApi& api, const Value& widget) {
    const FieldNames& f = names();
    Widget* bar = api.gtk_progress_bar_new();
    if (!bar)
        return bar;
    apply_progress(api, widget, bar);
    api.gtk_progress_bar_set_show_text(bar, bool_field(widget, f.show_text));
    // Pulsing has to follow the fraction, because setting a fraction takes a GTK bar out of its
    // activity mode.
    if (field(widget, f.indeterminate).is_truthy())
        api.gtk_progress_bar_pulse(bar);
    return bar;
}

// An entry for typing the date and a button whose popover holds a
// calendar for picking it.
Widget* build_date_picker(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    BackendState& state = backend_state();
    Widget* box = api.gtk_box_new(kHorizontal, 0);
    Widget* entry = api.gtk_entry_new();
    Widget* button = api.gtk_menu_button_new();
    Widget* popover = api.gtk_popover_new();
    Widget* calendar = api.gtk_calendar_new();
    // One missing part gives up the whole picker, and build_widget reports the null as a single
    // error.
    if (!box || !entry || !button || !popover || !calendar)
        return nullptr;
    std::string date = string_field(widget, names().value);
    api.gtk_editable_set_text(entry, c_string(date).c_str());
    connect_widget_event(api, entry, "changed", runtime, widget, "change", SignalKind::EntryText);
    api.gtk_menu_button_set_label(button, "...");
    // The date is selected before "day-selected" is connected, for the same reason as the entry's
    // text above. Once both are connected, a change in one updates the other through the signal
    // handlers.
    select_calendar_date(api, calendar, date);
    connect_widget_event(api, calendar, "day-selected", runtime, widget, "change",
                         SignalKind::CalendarDay);
    connect_click_controller_with_kind(api, calendar, runtime, widget, "change",
                                       SignalKind::CalendarDoubleClick);
    api.gtk_popover_set_child(popover, calendar);
    api.gtk_menu_button_set_popover(button, popover);
    api.gtk_box_append(box, entry);
    api.gtk_box_append(box, button);
    // The box is what build_widget registers for the object, so the inner parts need registries of
    // their own. Property updates and signal handlers find them there by the same key, and each
    // entry goes when its widget is destroyed.
    register_until_destroyed(api, state.date_entries, widget, entry, entry);
    register_until_destroyed(api, state.calendars, widget, calendar, calendar);
    register_until_destroyed(api, state.date_buttons, widget, button, button);
    return box;
}

Widget* build_list_view(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    Widget* list_box = api.gtk_list_box_new();
    if (!list_box)
        return list_box;
    // The rows are in place before the signals are connected, so filling the list does not reach
    // the listeners.
    rebuild_list_view(api, list_box, widget);
    connect_listbox_event(api, list_box, "row-selected", runtime, widget, "select");
    connect_listbox_event(api, list_box, "row-activated", runtime, widget, "activate");
    return list_box;
}

Result<Widget*> build_by_class(const GtkApi& api, NativeRuntime& runtime, const Value& widget,
                               std::optional<GuiClass> klass) {
    // An object of an unknown class and a value that is no object become G::Widget here and end in
    // the default branch, a vertical box. In the other branches klass therefore holds a value,
    // which is what dereferencing it for build_text relies on.
    switch (klass.value_or(G::Widget)) {
    case G::HBox:
    // A RadioGroup is laid out like an HBox; build_box looks at the class again to group the
    // radios.
    case G::RadioGroup: return build_box(api, runtime, widget, kHorizontal);
    case G::Tabs: return build_tabs(api, runtime, widget);
    case G::Frame: return build_frame(api, runtime, widget);
    case G::Label:
    case G::Text:
    case G::RichText: return build_text(api, widget, *klass);
    case G::Image: return build_image(api, runtime, widget);
    case G::Input: return build_input(api, runtime, widget);
    case G::Button: {
        Widget* button = api.gtk_button_new_with_label(text_of(widget, names().text).c_str());
        if (button)
            connect_widget_event(api, button, "clicked", runtime, widget, "click",
                                 SignalKind::Plain);
        return button;
    }
    case G::Checkbox: return build_check(api, runtime, widget, SignalKind::CheckState);
    case G::Radio: return build_check(api, runtime, widget, SignalKind::RadioState);
    case G::Select: return build_select(api, runtime, widget);
    case G::Slider: return build_slider(api, runtime, widget);
    case G::Progress: return build_progress(api, widget);
    case G::Separator: return api.gtk_separator_new(orientation_of(widget));
    case G::DatePicker: return build_date_picker(api, runtime, widget);
    case G::ListView: return build_list_view(api, runtime, widget);
    case G::TreeView: return build_tree_view(api, runtime, widget);
    default: return build_box(api, runtime, widget, kVertical);
    }
}

} // namespace

Result<Widget*> build_widget(const GtkApi& api, NativeRuntime& runtime, const Value& widget) {
    const FieldNames& f = names();
    std::optional<GuiClass> klass = built_class(widget);
    // Children are built inside this call, so they are registered before their parent.
    Widget* native = TRY(build_by_class(api, runtime, widget, klass));
    if (!native) {
        std::string_view name = widget.is(Kind::Object)
                                    ? widget.as<ObjectValue>()->klass->name.view()
                                    : class_name(G::Widget);
        return gui_error(kBackendError, fmt::format("GTK4 could not create {}", name));
    }
    // From here on sync_property can find the widget by its object, until the toolkit destroys it.
    register_until_destroyed(api, backend_state().widgets, widget, native, native);
    // Labels have no click signal, so a gesture supplies it. Image adds its own gesture in its
    // builder, and Button uses "clicked".
    if (klass == G::Label || klass == G::Text || klass == G::RichText)
        connect_click_controller_with_kind(api, native, runtime, widget, "click",
                                           SignalKind::Plain);
    // Enabled and visible are read only here: property updates have no branch for them, so a later
    // write shows at the next build.
    api.gtk_widget_set_sensitive(native, field(widget, f.enabled).is_truthy());
    api.gtk_widget_set_visible(native, field(widget, f.visible).is_truthy());
    apply_size_request(api, widget, native);
    apply_padding(api, widget, native);
    return native;
}

// Without margins to apply, those the widget already has stay in place. The names below follow the
// order of the array, top, end, bottom, start; swapping two of them would pad the wrong sides.
void apply_padding(const GtkApi& api, const Value& widget, Widget* native) {
    std::optional<std::array<int32_t, 4>> margins = padding_margins(widget);
    if (!margins)
        return;
    auto [top, end, bottom, start] = *margins;
    api.gtk_widget_set_margin_top(native, top);
    api.gtk_widget_set_margin_end(native, end);
    api.gtk_widget_set_margin_bottom(native, bottom);
    api.gtk_widget_set_margin_start(native, start);
}

// Recomputes the fraction from the object as a whole, which lets one call serve a change of value,
// min or max.
void apply_progress(const GtkApi& api, const Value& widget, Widget* progress_bar) {
    api.gtk_progress_bar_set_fraction(progress_bar, progress_fraction(widget));
}

// The toolkit takes both sides in one call and reads -1 as "no request", so a width of 200 alone
// is passed as 200 and -1. When neither side is given the call is skipped, and an earlier request
// stays in force.
void apply_size_request(const GtkApi& api, const Value& widget, Widget* native) {
    std::optional<int32_t> width = geometry_dimension(widget, "width");
    std::optional<int32_t> height = geometry_dimension(widget, "height");
    if (width || height)
        api.gtk_widget_set_size_request(native, width.value_or(-1), height.value_or(-1));
}

} // namespace tevo::stdlib::gui::gtk_backend
