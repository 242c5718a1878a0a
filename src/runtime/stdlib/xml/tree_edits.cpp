/*
 * Moves, removes and copies nodes while keeping two links in step: the child list of the parent
 * and the parent field of the child. An edit takes the list out of its field, changes it, stores
 * it again with set_xml_children and then updates the parent link through set_parent, which also
 * reports the node to watch_tree. Edits that place a node refuse a cycle before they change
 * anything and detach the node from its old parent first. clone_node builds a separate tree and
 * reports it once at the end.
 */
#include "runtime/stdlib/xml/tree_edits.h"

#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/stdlib/xml/walks.h"
#include "runtime/value/records.h"

#include <algorithm>

namespace tevo::stdlib::xml {

namespace {

// The child list taken out of its field: a list held by nothing else is
// changed in place.
Value take_children(const Value& node) {
    // The list is out of its field until set_xml_children puts one back, so the children must not
    // be looked up in between. A field that holds no array counts as an empty list.
    Value list = take_field(node, node_fields().children);
    if (!list.is(Kind::Array))
        return make_array(Kind::Array, {});
    return list;
}

// Changes the upward link alone; the caller has already brought the child list into line.
void set_parent(NativeRuntime& runtime, const Value& node, Value parent) {
    set_field(node, node_fields().parent, std::move(parent));
    // A node that changed its parent may head a group nothing else leads into.
    watch_tree(runtime, node);
}

// Only the sign of the step counts. Among the children a, b, c, a step of 1 from b gives c and
// from c gives null. A node without a parent, or missing from its parent's list, has no siblings.
Value sibling(const Value& node, int step) {
    const Value* parent = field(node, node_fields().parent);
    if (!parent || !parent->is(Kind::Object))
        return Value();
    std::optional<size_t> position = child_index(*parent, node);
    if (!position)
        return Value();
    const ArrayItems& children = children_of(*parent);
    if (step < 0)
        return *position == 0 ? Value() : children[*position - 1];
    return *position + 1 < children.size() ? children[*position + 1] : Value();
}

} // namespace

Value next_sibling(const Value& node) {
    return sibling(node, 1);
}

Value previous_sibling(const Value& node) {
    return sibling(node, -1);
}

void detach_node(NativeRuntime& runtime, const Value& node) {
    // Held by value, because the last step overwrites the field it was read from.
    Value parent = field_or_null(node, node_fields().parent);
    if (!parent.is(Kind::Object))
        return;
    Value list = take_children(parent);
    // Removes each entry for the node, not just the first, so none is left behind once the parent
    // link is cleared.
    erase_if(mutable_array_items(list),
             [&](const Value& child) { return same_object(child, node); });
    set_xml_children(parent, std::move(list));
    set_parent(runtime, node, Value());
}

void insert_child(NativeRuntime& runtime, const Value& target, const Value& node, size_t position) {
    // Tested before the detach, so a refused insertion leaves the node where it was.
    if (!target.is(Kind::Object) || !node.is(Kind::Object) || insertion_makes_cycle(target, node))
        return;
    // Must come before the list is taken, since the target may be the current parent. The position
    // therefore counts without the node: moving a to position 2 in a, b, c gives b, c, a.
    detach_node(runtime, node);
    Value list = take_children(target);
    ArrayItems& items = mutable_array_items(list);
    // A position past the end is cut down to the size, which is how append_child reaches the end
    // with SIZE_MAX.
    items.insert(items.begin() + static_cast<ptrdiff_t>(std::min(position, items.size())), node);
    set_xml_children(target, std::move(list));
    set_parent(runtime, node, target);
}

void append_child(NativeRuntime& runtime, const Value& target, const Value& node) {
    insert_child(runtime, target, node, SIZE_MAX);
}

void insert_before(NativeRuntime& runtime, const Value& target, const Value& node,
                   const Value& reference) {
    if (!node.is(Kind::Object) || !reference.is(Kind::Object))
        return;
    // A reference that is not a child of the target leaves this at 0, so the node goes to the
    // front.
    size_t position = 0;
    if (std::optional<size_t> at = child_index(target, reference)) {
        position = *at;
        // The node leaves its own place first.
        std::optional<size_t> own = child_index(target, node);
        // Moving a before c in a, b, c starts from position 2, drops to 1 because a stands
        // earlier, and gives b, a, c. A node inserted before itself keeps its position.
        if (own && *own < position)
            --position;
    }
    insert_child(runtime, target, node, position);
}

void remove_child(NativeRuntime& runtime, const Value& target, const Value& child) {
    // Goes by the target's list, not by the child's parent field: a node not listed here is left
    // untouched.
    if (!child_index(target, child))
        return;
    Value list = take_children(target);
    erase_if(mutable_array_items(list),
             [&](const Value& entry) { return same_object(entry, child); });
    set_xml_children(target, std::move(list));
    set_parent(runtime, child, Value());
}

void replace_child(NativeRuntime& runtime, const Value& target, const Value& new_child,
                   const Value& old_child) {
    if (!new_child.is(Kind::Object) || !old_child.is(Kind::Object) ||
        same_object(new_child, old_child) || !child_index(target, old_child) ||
        insertion_makes_cycle(target, new_child))
        return;
    detach_node(runtime, new_child);
    // Looked up after the detach, which may shift it: replacing c by a in a, b, c leaves b, c,
    // where c is at 1, and gives b, a. The old index 2 would lie past the end.
    std::optional<size_t> position = child_index(target, old_child);
    if (!position)
        return;
    Value list = take_children(target);
    mutable_array_items(list)[*position] = new_child;
    set_xml_children(target, std::move(list));
    set_parent(runtime, new_child, target);
    set_parent(runtime, old_child, Value());
}

namespace {

// The same class, base, mark and fields (a list written by a script is
// copied out of its shared cell, so that the copy's lists are its own),
// without parent or children. A parsed node completes its table first, and
// gives its class to the copy as its own.
Value copy_node(NativeRuntime& runtime, const Value& source) {
    ObjectValue& from = *source.as<ObjectValue>();
    from.complete_fields();
    auto record = Ref<ObjectValue>::make();
    record->klass = from.own_class();
    record->base = from.base;
    record->native_mark = from.native_mark;
    if (from.weak_fields)
        record->weak_fields = std::make_unique<absl::flat_hash_set<FieldName>>(*from.weak_fields);
    record->fields.reserve(from.fields.size());
    const NodeFields& f = node_fields();
    // Walks the fields in order, so the copy shows them in the same order as its source.
    for (const auto& [name, value] : from.fields) {
        if (name == f.parent)
            record->fields.emplace_back(name, Value());
        else if (name == f.children)
            record->fields.emplace_back(name, empty_array(runtime));
        else
            record->fields.emplace_back(name, value.is(Kind::Cell) ? cell_content(value) : value);
    }
    return Value::from(Kind::Object, std::move(record));
}

} // namespace

// The copy has no parent, even when its source does. A shallow copy of a node with children has an
// empty child list.
Value clone_node(NativeRuntime& runtime, const Value& node, bool deep) {
    if (!node.is(Kind::Object))
        return Value();
    Value copy = copy_node(runtime, node);
    // Counts the node objects created, for watch_tree.
    size_t made = 1;
    if (deep) {
        struct Frame {
            const ArrayItems* source_children;
            Value copy;
            size_t next;
            std::vector<Value> copied;
        };
        absl::flat_hash_set<const HeapObject*> entered{node.record()};
        std::vector<Frame> stack;
        stack.push_back({&children_of(node), copy, 0, {}});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.source_children->size()) {
                // The list is stored once its children are done; until then the copy keeps the
                // empty one from copy_node.
                set_xml_children(top.copy, make_array(Kind::Array, std::move(top.copied)));
                stack.pop_back();
                continue;
            }
            const Value& child = (*top.source_children)[top.next++];
            if (!child.is(Kind::Object)) {
                top.copied.push_back(child);
                continue;
            }
            Value child_copy = copy_node(runtime, child);
            ++made;
            set_field(child_copy, node_fields().parent, top.copy);
            top.copied.push_back(child_copy);
            // A node listed twice in the subtree is copied once with its children.
            const ArrayItems& grandchildren = children_of(child);
            // A later meeting still gets its own copy, but a childless one, so a loop back to the
            // root ends here. The push comes last because it may invalidate top.
            if (!grandchildren.empty() && entered.insert(child.record()).second)
                stack.push_back({&grandchildren, std::move(child_copy), 0, {}});
        }
    }
    watch_tree(runtime, copy, made);
    return copy;
}

} // namespace tevo::stdlib::xml
