/*
 * Reads and changes the attributes and text of node objects and searches a tree by name. An
 * attribute change takes the store out of the node, edits it and puts it back, while reads look at
 * it in place. Text reads and name searches gather from a walk below the node. Replacing the text
 * of an element or document swaps its children for one text node, then clears the parent of the
 * former children and hands them to the tree watch.
 */
#include "runtime/stdlib/xml/node_content.h"

#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/stdlib/xml/walks.h"
#include "runtime/value/records.h"

#include <algorithm>

namespace tevo::stdlib::xml {

namespace {

using Pairs = std::vector<std::pair<std::string, Value>>;

// The attribute store taken out of its field, as a PairList to change in
// place; anything else there is dropped.
Value take_attribute_store(const Value& node) {
    // The field holds Null from here until the caller writes the store back, so each change has to
    // end in set_field.
    Value store = take_field(node, node_fields().attrs);
    if (!store.is(Kind::PairList))
        return make_pair_list({});
    return store;
}

// These kinds hold their text in a field of their own; text_content reads it there and does not
// walk below them.
bool carries_own_text(NodeKind kind) {
    return kind == NodeKind::text || kind == NodeKind::comment || kind == NodeKind::attr;
}

} // namespace

// Takes the first pair of the name. A value that is no object, a missing store and an absent name
// all give the empty text.
std::string get_attribute(const Value& node, std::string_view name) {
    const Value* store = field(node, node_fields().attrs);
    if (!store || !store->is(Kind::PairList))
        return std::string();
    for (const auto& [key, value] : pair_list_items(*store))
        if (key == name)
            return render_string(value);
    return std::string();
}

void set_attribute(const Value& node, std::string_view name, std::string_view value) {
    if (!node.is(Kind::Object))
        return;
    Value store = take_attribute_store(node);
    Pairs& pairs = mutable_pair_list(store);
    bool found = false;
    // With pairs a=1, b=2, a=3, setting a to 9 changes the first pair, keeps b and drops the last,
    // leaving a=9, b=2.
    std::erase_if(pairs, [&](std::pair<std::string, Value>& pair) {
        if (pair.first != name)
            return false;
        if (found)
            return true;
        found = true;
        pair.second = Value::string(value);
        return false;
    });
    if (!found)
        pairs.emplace_back(std::string(name), Value::string(value));
    set_field(node, node_fields().attrs, std::move(store));
}

void remove_attribute(const Value& node, std::string_view name) {
    if (!node.is(Kind::Object))
        return;
    Value store = take_attribute_store(node);
    std::erase_if(mutable_pair_list(store), [&](const auto& pair) { return pair.first == name; });
    set_field(node, node_fields().attrs, std::move(store));
}

std::vector<std::string> attribute_names(const Value& node) {
    std::vector<std::string> names;
    const Value* store = field(node, node_fields().attrs);
    if (store && store->is(Kind::PairList))
        for (const auto& [key, value] : pair_list_items(*store))
            names.push_back(key);
    std::sort(names.begin(), names.end());
    // unique drops only adjacent repeats, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string text_content(const Value& node) {
    if (carries_own_text(node_kind(node)))
        return render_string(field_or_null(node, node_fields().text));
    std::string text;
    walk_descendants(
        node,
        [&](const Value& each) {
            if (carries_own_text(node_kind(each)))
                text += render_string(field_or_null(each, node_fields().text));
            return true;
        },
        [](const Value& each) { return !carries_own_text(node_kind(each)); });
    return text;
}

void set_text_content(NativeRuntime& runtime, const Value& node, std::string_view text) {
    NodeKind kind = node_kind(node);
    if (kind != NodeKind::element && kind != NodeKind::document) {
        set_field(node, node_fields().text, Value::string(text));
        return;
    }
    Value text_node = create_xml_node(runtime, field_or_null(node, node_fields().document),
                                      node_classes().text, "text", "#text", text);
    set_field(text_node, node_fields().parent, node);
    // Taken out before the new list goes in, as the loop below still needs the former children to
    // clear their parent.
    Value former = take_field(node, node_fields().children);
    set_xml_children(node, make_array(Kind::Array, {text_node}));
    if (former.is(Kind::Array)) {
        for (const Value& child : array_items(former)) {
            if (child.is(Kind::Object) && !same_object(child, text_node)) {
                set_field(child, node_fields().parent, Value());
                watch_tree(runtime, child);
            }
        }
    }
    watch_tree(runtime, text_node, 1);
}

std::vector<Value> find_descendants_by_tag_name(const Value& root, std::string_view name) {
    std::vector<Value> found;
    walk_descendants(root, [&](const Value& node) {
        if (field_is_text(node, node_fields().name, name))
            found.push_back(node);
        return true;
    });
    return found;
}

} // namespace tevo::stdlib::xml
