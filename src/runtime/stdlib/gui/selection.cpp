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

namespace {

using Sync = void (*)(const Value&);

// A container's selection: read it, or set it and bring the children's
// flags in line (`sync` may be null: nothing to bring in line).
Result<Value> selection_accessor(const WidgetCall& call, Symbol name, Sync sync) {
    if (call.count() == 0)
        return field(call.self, name);
    TRY(expect_count(call.method, call.count(), 1));
    set_field(call.self, name, call.arguments[0]);
    if (sync)
        sync(call.self);
    return call.self;
}

// A child's flag: read it, or set it; set true in a container of
// `container` class, the child's value becomes the container's
// `selection`. Set false, it clears only its own flag.
Result<Value> selecting_flag(const WidgetCall& call, Symbol flag, std::optional<GuiClass> container,
                             Symbol selection, Sync sync) {
    const FieldNames& f = names();
    if (call.count() == 0)
        return Value::boolean(field(call.self, flag).is_truthy());
    TRY(set_bool(call.runtime, call.self, call.method, call.arguments, flag));
    Value parent = field(call.self, f.parent);
    if (container && field(call.self, flag).is_truthy() && is_object_of(parent, *container)) {
        set_field(parent, selection, field(call.self, f.value));
        sync(parent);
    }
    return call.self;
}

} // namespace

Result<Value> tabs_selected_accessor(const WidgetCall& call, Symbol) {
    return selection_accessor(call, names().selected, sync_tabs_children);
}

Result<Value> value_accessor(const WidgetCall& call, Symbol) {
    bool group = call.klass == GuiClass::RadioGroup;
    return selection_accessor(call, names().value, group ? sync_radio_group_children : nullptr);
}

Result<Value> tab_selected_accessor(const WidgetCall& call, Symbol) {
    return selecting_flag(call, names().selected, GuiClass::Tabs, names().selected,
                          sync_tabs_children);
}

// A Checkbox is only flagged, whatever holds it.
Result<Value> checked_accessor(const WidgetCall& call, Symbol) {
    std::optional<GuiClass> container;
    if (call.klass == GuiClass::Radio)
        container = GuiClass::RadioGroup;
    return selecting_flag(call, names().checked, container, names().value,
                          sync_radio_group_children);
}

} // namespace tevo::stdlib::gui
