#include "runtime/stdlib/gui/tree.h"

#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"

#include <absl/container/flat_hash_set.h>
#include <algorithm>

namespace tevo::stdlib::gui {

namespace {

bool contains_object(const std::vector<Value>& list, const Value& object) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Value& item) { return same_object(item, object); });
}

} // namespace

Result<void> adopt_child(const Value& parent, const Value& child) {
    const FieldNames& f = names();
    if (!is_widget(child))
        return gui_error(kPropTypeError, "child must be a Widget");
    // A widget inside its own subtree would make the tree a loop that
    // nothing could walk or free.
    if (contains_object(ancestry(parent), child))
        return gui_error(kPropTypeError, "child must not be the parent or one of its ancestors");
    Value old_parent = field(child, f.parent);
    if (is_widget(old_parent) && !same_object(old_parent, parent))
        remove_child(old_parent, child);
    std::vector<Value> children = array_elements(field(parent, f.children));
    if (!contains_object(children, child))
        children.push_back(child);
    set_field(parent, f.children, new_array(std::move(children)));
    set_weak_field(child, f.parent, parent);
    return {};
}

void remove_child(const Value& parent, const Value& child) {
    const FieldNames& f = names();
    if (!is_widget(child))
        return;
    std::vector<Value> children = array_elements(field(parent, f.children));
    std::erase_if(children, [&](const Value& item) { return same_object(item, child); });
    set_field(parent, f.children, new_array(std::move(children)));
    if (same_object(field(child, f.parent), parent))
        set_weak_field(child, f.parent, Value());
}

Value find_by_id(const Value& node, std::string_view id) {
    const FieldNames& f = names();
    // Depth first without recursion; a node met twice (a `children` field
    // written by hand into a loop) is not searched again.
    std::vector<Value> pending{node};
    absl::flat_hash_set<const HeapObject*> searched;
    while (!pending.empty()) {
        Value current = std::move(pending.back());
        pending.pop_back();
        if (!current.is(Kind::Object) || !searched.insert(current.record()).second)
            continue;
        Value own_id = field(current, f.id);
        if (own_id.is_string() && own_id.text() == id)
            return current;
        std::vector<Value> children = array_elements(field(current, f.children));
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(std::move(*child));
    }
    return Value();
}

std::vector<Value> ancestry(const Value& widget) {
    std::vector<Value> chain{widget};
    absl::flat_hash_set<const HeapObject*> seen;
    if (widget.is(Kind::Object))
        seen.insert(widget.record());
    for (;;) {
        Value next = field(chain.back(), names().parent);
        if (!is_widget(next) || !seen.insert(next.record()).second)
            return chain;
        chain.push_back(std::move(next));
    }
}

Value owner_window(const Value& value) {
    if (!is_widget(value))
        return Value();
    for (Value& node : ancestry(value))
        if (is_object_of(node, GuiClass::Window))
            return node;
    return Value();
}

Value menu_widgets(const Value& widget) {
    std::vector<Value> menus = array_elements(field(widget, names().children));
    std::erase_if(menus, [](const Value& child) { return !is_menu_kind(child); });
    return new_array(std::move(menus));
}

Value first_non_menu_child(const Value& widget) {
    for (Value& child : array_elements(field(widget, names().children)))
        if (!is_menu_kind(child))
            return child;
    return Value();
}

} // namespace tevo::stdlib::gui
