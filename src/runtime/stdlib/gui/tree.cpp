#include "runtime/stdlib/gui/tree.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/classes.h"
#include "runtime/stdlib/gui/names.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/parent_chain.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <utility>

namespace tevo::stdlib::gui {

namespace {

bool contains_object(std::span<const Value> list, const Value& object) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Value& item) { return same_object(item, object); });
}

// Changes the widget's child list with `change(ArrayBuffer&)` and writes
// it back. A list in a shared cell that nothing but the field holds is
// changed in place, in its cell: adopting a child then costs the same
// however many children there are. Any other field (one a script shares,
// or one holding no Array) gives a copy of its elements (none for a value
// that is not an Array), written back as a new list.
template <typename Change>
void change_children(const Value& widget, Change change) {
    const FieldNames& f = names();
    Value* stored =
        widget.is(Kind::Object) ? widget.as<ObjectValue>()->find_field(f.children) : nullptr;
    if (stored && stored->is(Kind::Cell) && stored->record()->strong_count() == 1 &&
        cell_content(*stored).is(Kind::Array)) {
        // `change` runs no script code: the field stays where it is.
        change(mutable_array_buffer(cell_content(*stored)));
        backend().sync_property(widget, f.children);
        return;
    }
    Value list = new_array(array_elements(field(widget, f.children)));
    change(mutable_array_buffer(list));
    set_field(widget, f.children, std::move(list));
}

// Whether the list holds the widget itself: an index over the list's
// elements finds an equal one, which is the widget unless a look-alike
// (a shared cell holding it) comes first.
bool holds_object(const ArrayBuffer& list, const Value& widget) {
    std::optional<size_t> at = collection::find_element(list, widget);
    return at && (same_object(list.items[*at], widget) || contains_object(list.items, widget));
}

Value parent_of(const Value& widget) {
    Value parent = field(widget, names().parent);
    return is_widget(parent) ? parent : Value();
}

// The widgets below a widget, one at a time, through the children whose
// `parent` names the widget that lists them: each one met has the widget
// among its ancestors. A widget is entered once.
class LinkedDescendants {
public:
    explicit LinkedDescendants(const Value& root) : m_pending{root} {
        m_entered.insert(root.record());
    }

    const Value* next() {
        for (;;) {
            const ArrayItems* items = m_list.is(Kind::Array) ? &array_items(m_list) : nullptr;
            if (!items || m_at == items->size()) {
                if (m_pending.empty())
                    return nullptr;
                m_node = std::move(m_pending.back());
                m_pending.pop_back();
                m_list = field(m_node, names().children);
                m_at = 0;
                continue;
            }
            const Value& child = (*items)[m_at++];
            if (is_widget(child) && same_object(field(child, names().parent), m_node) &&
                m_entered.insert(child.record()).second) {
                m_pending.push_back(child);
                return &m_pending.back();
            }
        }
    }

private:
    std::vector<Value> m_pending;
    Value m_node;
    Value m_list; // the children of m_node
    size_t m_at = 0;
    absl::flat_hash_set<const HeapObject*> m_entered;
};

// Whether `child` is `parent` or one of its ancestors, as the chain of
// `parent` links from `parent` shows them. The chain is walked upwards
// and, a step each in turn, the child's subtree downwards: a check costs
// no more than the shorter of the two, so a chain built from either end
// costs one step per adoption. Adoption and removal keep each `parent` in
// step with the list it names, so the subtree ending first settles it.
bool adoption_makes_loop(const Value& parent, const Value& child) {
    if (same_object(parent, child))
        return true;
    ParentChainCursor up(parent, parent_of);
    LinkedDescendants down(child);
    // Parent links bent into a loop: every ancestor was met on the way.
    return meets_in_turn(up, down, parent, child).value_or(false);
}

} // namespace

Result<void> adopt_child(const Value& parent, const Value& child) {
    const FieldNames& f = names();
    if (!is_widget(child))
        return gui_error(kPropTypeError, "child must be a Widget");
    // A widget inside its own subtree would make the tree a loop that
    // nothing could walk or free.
    if (adoption_makes_loop(parent, child))
        return gui_error(kPropTypeError, "child must not be the parent or one of its ancestors");
    Value old_parent = field(child, f.parent);
    if (is_widget(old_parent) && !same_object(old_parent, parent))
        remove_child(old_parent, child);
    change_children(parent, [&](ArrayBuffer& list) {
        if (!holds_object(list, child))
            collection::append_element(list, child);
    });
    set_weak_field(child, f.parent, parent);
    return {};
}

void remove_child(const Value& parent, const Value& child) {
    const FieldNames& f = names();
    if (!is_widget(child))
        return;
    change_children(parent, [&](ArrayBuffer& list) {
        // Erasing drops the list's index: only when there is something to erase.
        if (holds_object(list, child)) {
            erase_if(list.items, [&](const Value& item) { return same_object(item, child); });
            list.index.reset();
        }
    });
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
        Value next = parent_of(chain.back());
        if (!next.is(Kind::Object) || !seen.insert(next.record()).second)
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
