#include "runtime/stdlib/gui/selection.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/stdlib/gui/widget_call.h"

namespace tevo::stdlib::gui {

namespace {

std::vector<Value> children_of_class(const Value& widget, GuiClass klass) {
    std::vector<Value> found = array_elements(field(widget, names().children));
    std::erase_if(found, [&](const Value& child) { return !is_object_of(child, klass); });
    return found;
}

// Flags every child whose value equals `selection` (none when it is Null)
// and clears the others, writing each child.
void flag_matching(const std::vector<Value>& children, const Value& selection, Symbol flag) {
    for (const Value& child : children) {
        bool matches = !selection.is_null() && values_equal(field(child, names().value), selection);
        set_field(child, flag, Value::boolean(matches));
    }
}

} // namespace

Value tab_children(const Value& tabs) {
    return new_array(children_of_class(tabs, GuiClass::Tab));
}

Value radio_children(const Value& group) {
    return new_array(children_of_class(group, GuiClass::Radio));
}

Value selected_tab(const Value& tabs) {
    for (Value& tab : children_of_class(tabs, GuiClass::Tab))
        if (field(tab, names().selected).is_truthy())
            return tab;
    return Value();
}

void sync_tabs_children(const Value& tabs) {
    const FieldNames& f = names();
    std::vector<Value> children = children_of_class(tabs, GuiClass::Tab);
    Value selection = field(tabs, f.selected);
    if (selection.is_null()) {
        for (const Value& tab : children) {
            if (field(tab, f.selected).is_truthy()) {
                selection = field(tab, f.value);
                set_field(tabs, f.selected, selection);
                break;
            }
        }
    }
    flag_matching(children, selection, f.selected);
}

void sync_radio_group_children(const Value& group) {
    flag_matching(children_of_class(group, GuiClass::Radio), field(group, names().value),
                  names().checked);
}

Result<Value> tabs_selected_accessor(const WidgetCall& call, Symbol) {
    if (call.count() == 0)
        return field(call.self, names().selected);
    TRY(require_arity(call.method, call.count(), 1));
    set_field(call.self, names().selected, call.arguments[0]);
    sync_tabs_children(call.self);
    return call.self;
}

Result<Value> tab_selected_accessor(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    if (call.count() == 0)
        return Value::boolean(field(call.self, f.selected).is_truthy());
    TRY(set_bool(call.runtime, call.self, call.method, call.arguments, f.selected));
    // A Tab set to false clears only its own flag.
    Value tabs = field(call.self, f.parent);
    if (field(call.self, f.selected).is_truthy() && is_object_of(tabs, GuiClass::Tabs)) {
        set_field(tabs, f.selected, field(call.self, f.value));
        sync_tabs_children(tabs);
    }
    return call.self;
}

Result<Value> value_accessor(const WidgetCall& call, Symbol) {
    if (call.count() == 0)
        return field(call.self, names().value);
    TRY(require_arity(call.method, call.count(), 1));
    set_field(call.self, names().value, call.arguments[0]);
    if (call.klass == GuiClass::RadioGroup)
        sync_radio_group_children(call.self);
    return call.self;
}

Result<Value> checked_accessor(const WidgetCall& call, Symbol) {
    const FieldNames& f = names();
    if (call.count() == 0)
        return Value::boolean(field(call.self, f.checked).is_truthy());
    TRY(set_bool(call.runtime, call.self, call.method, call.arguments, f.checked));
    // Checking a Radio of a RadioGroup makes its value the group's.
    Value group = field(call.self, f.parent);
    if (call.klass == GuiClass::Radio && field(call.self, f.checked).is_truthy() &&
        is_object_of(group, GuiClass::RadioGroup)) {
        set_field(group, f.value, field(call.self, f.value));
        sync_radio_group_children(group);
    }
    return call.self;
}

} // namespace tevo::stdlib::gui
