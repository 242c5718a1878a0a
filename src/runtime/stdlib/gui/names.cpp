/*
 * Interns the field names of GUI objects in one table and hands out a reference to it. The lambda
 * fills the table during the first call to names(), so no caller can see it half made, and later
 * calls only return the reference. Code that reads or writes object state takes its symbols from
 * here, so a script field and a member meet through the text given to intern.
 */
#include "runtime/stdlib/gui/names.h"

namespace tevo::stdlib::gui {

const FieldNames& names() {
    // The language runs this initialiser once even if several threads call at the same time. The
    // table lasts until the program ends, so callers may keep the reference.
    static const FieldNames interned = [] {
        auto n = [](std::string_view text) { return Symbol::intern(text); };
        // Each member of FieldNames is assigned by hand below. A member added to the struct needs
        // its own assignment here, or it stays a default Symbol that names no intended field.
        FieldNames f;
        f.id = n("id"), f.parent = n("parent"), f.children = n("children");
        f.visible = n("visible"), f.enabled = n("enabled"), f.disabled = n("disabled");
        f.width = n("width"), f.height = n("height"), f.minwidth = n("minwidth");
        f.minheight = n("minheight"), f.maxwidth = n("maxwidth"), f.maxheight = n("maxheight");
        f.classes = n("classes"), f.style = n("style"), f.meta = n("meta");
        f.listeners = n("listeners"), f.listener_seq = n("listener_seq");
        f.widget_type = n("widget_type");
        f.title = n("title"), f.resizable = n("resizable"), f.modal = n("modal");
        f.shown = n("shown"), f.closed = n("closed"), f.close_result = n("close_result");
        f.content = n("content");
        f.align = n("align"), f.gap = n("gap"), f.padding = n("padding"), f.label = n("label");
        f.collapsible = n("collapsible"), f.collapsed = n("collapsed"), f.text = n("text");
        // "for" is a C++ keyword, so this member is the one whose name differs from its text.
        f.for_id = n("for"), f.value = n("value"), f.multiline = n("multiline");
        f.readonly = n("readonly"), f.wrap = n("wrap"), f.src = n("src"), f.alt = n("alt");
        f.fit = n("fit"), f.placeholder = n("placeholder"), f.password = n("password");
        f.required = n("required"), f.min = n("min"), f.max = n("max");
        f.first_day_of_week = n("first_day_of_week"), f.checked = n("checked");
        f.indeterminate = n("indeterminate"), f.group = n("group"), f.name = n("name");
        f.options = n("options"), f.multiple = n("multiple"), f.variant = n("variant");
        f.orientation = n("orientation"), f.step = n("step"), f.show_text = n("show_text");
        f.selected = n("selected"), f.placement = n("placement"), f.closable = n("closable");
        f.icon = n("icon"), f.items = n("items"), f.selected_index = n("selected_index");
        f.selected_path = n("selected_path"), f.expanded_path_keys = n("expanded_path_keys");
        f.target = n("target"), f.current_target = n("current_target");
        f.timestamp = n("timestamp"), f.data = n("data"), f.cancelled = n("cancelled");
        f.propagation_stopped = n("propagation_stopped");
        f.default_prevented = n("default_prevented"), f.phase = n("phase");
        f.widget = n("widget"), f.event = n("event");
        f.handler = n("handler"), f.once = n("once"), f.capture = n("capture");
        return f;
    }();
    return interned;
}

} // namespace tevo::stdlib::gui
