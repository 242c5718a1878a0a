/*
 * Pushes one changed field of a script object into the live GTK widget registered for it.
 * sync_property looks the widget up in the shared backend state, resolves the GUI class and lets
 * apply choose the toolkit call for that class and field; a pair that apply declines can still be
 * a size field and refresh the size request. The new value is not passed in but read from the
 * object, so the field must be written before the call. The echo flag in the backend state breaks
 * the loop in which a value just read from the toolkit would be pushed back to it.
 */
#include "runtime/stdlib/gui/gtk_backend/property_sync.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/gtk_backend/api_cache.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/calendar_dates.h"
#include "runtime/stdlib/gui/gtk_backend/field_readers.h"
#include "runtime/stdlib/gui/gtk_backend/list_models.h"
#include "runtime/stdlib/gui/gtk_backend/widget_building.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"

namespace tevo::stdlib::gui::gtk_backend {

namespace {

using G = GuiClass;

bool is_geometry(Symbol name) {
    const FieldNames& f = names();
    return name == f.width || name == f.height || name == f.minwidth || name == f.maxwidth ||
           name == f.minheight || name == f.maxheight;
}

// The widget registered for a DatePicker is only the outer box, so its entry and calendar are
// found in registries of their own under the same object key. The two lookups are independent: a
// part that is gone is skipped.
void sync_date_picker(const GtkApi& api, const Value& widget) {
    BackendState& state = backend_state();
    ObjectKey key = object_key(widget);
    std::string text = string_field(widget, names().value);
    if (auto* entry = state.date_entries.find_as<Widget>(key))
        api.gtk_editable_set_text(entry, c_string(text).c_str());
    if (auto* calendar = state.calendars.find_as<Widget>(key))
        select_calendar_date(api, calendar, text);
}

// The live widget follows the field; false when the pair is not followed.
bool apply(const GtkApi& api, const Value& widget, G klass, Symbol name, Widget* native) {
    const FieldNames& f = names();
    if (name == f.value) {
        switch (klass) {
        case G::Text:
            api.gtk_label_set_text(native, c_string(string_field(widget, f.value)).c_str());
            return true;
        case G::Input:
            api.gtk_editable_set_text(native, c_string(string_field(widget, f.value)).c_str());
            return true;
        case G::RichText:
            api.gtk_label_set_markup(native, c_string(string_field(widget, f.value)).c_str());
            return true;
        case G::DatePicker: sync_date_picker(api, widget); return true;
        case G::Slider: api.gtk_range_set_value(native, number_field(widget)); return true;
        case G::Select:
            // When no option matches, the drop-down keeps the selection it has.
            if (std::optional<uint32_t> index = selected_option_index(widget))
                api.gtk_drop_down_set_selected(native, *index);
            return true;
        case G::Progress: apply_progress(api, widget, native); return true;
        default: return false;
        }
    }
    if (name == f.text && (klass == G::Label || klass == G::Button)) {
        std::string text = c_string(string_field(widget, f.text));
        if (klass == G::Label)
            api.gtk_label_set_text(native, text.c_str());
        else
            api.gtk_button_set_label(native, text.c_str());
        return true;
    }
    if (name == f.checked && (klass == G::Checkbox || klass == G::Radio)) {
        api.gtk_check_button_set_active(native, bool_field(widget, f.checked));
        return true;
    }
    // A change of min or max moves the bar even though value stays the same, so the fraction is
    // computed again.
    if (klass == G::Progress) {
        if (name == f.min || name == f.max)
            apply_progress(api, widget, native);
        else if (name == f.show_text)
            api.gtk_progress_bar_set_show_text(native, bool_field(widget, f.show_text));
        else if (name == f.indeterminate && bool_field(widget, f.indeterminate))
            api.gtk_progress_bar_pulse(native);
        else
            return false;
        return true;
    }
    if (name == f.items && klass == G::ListView) {
        rebuild_list_view(api, native, widget);
        return true;
    }
    if (klass == G::TreeView && (name == f.items || name == f.expanded_path_keys)) {
        if (name == f.items)
            rebuild_tree_view_model(api, widget);
        else
            apply_tree_view_expansion(api, widget);
        return true;
    }
    // build_widget pads widgets of every class, but a live change is followed only for the two
    // boxes; elsewhere it waits for the next build.
    if (name == f.padding && (klass == G::VBox || klass == G::HBox)) {
        apply_padding(api, widget, native);
        return true;
    }
    return false;
}

} // namespace

void sync_property(const Value& widget, Symbol name) {
    BackendState& state = backend_state();
    // With the echo flag on, the write came from the toolkit itself and must not return to it.
    if (state.echo || state.widgets.empty() || !widget.is(Kind::Object))
        return;
    auto* native = state.widgets.find_as<Widget>(object_key(widget));
    if (!native)
        return;
    Result<const GtkApi*> api = gtk_api();
    if (api.is_error())
        return;
    // A class name that is no GUI class skips apply, yet its size fields still work below, because
    // build_widget makes a box for such an object.
    std::optional<GuiClass> klass = gui_class_named(widget.as<ObjectValue>()->klass->name.view());
    // The toolkit may answer with signals at once, nested in this push.
    NestScope nest;
    if (klass && apply(*api.value(), widget, *klass, name, native))
        return;
    if (is_geometry(name))
        apply_size_request(*api.value(), widget, native);
}

} // namespace tevo::stdlib::gui::gtk_backend
