/*
 * Builds the objects that stand for XML nodes and gives the module one way to read and write their
 * fields. A node is an object record whose field table is keyed by interned symbols. Some records
 * are pending: their table is not complete, so reads can fall back on a derived value and writes
 * first prepare the field. A value may also sit behind a Cell, which the accessors look through.
 * Code that needs a field should therefore use these accessors instead of searching the table.
 */
#include "runtime/stdlib/xml/nodes.h"

#include "common/number_text.h"
#include "common/utf8.h"
#include "runtime/stdlib/xml/parsed_nodes.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::xml {

// Interned once, on the first call, and shared afterwards. The initialisers fill NodeFields by
// position, so a new field needs the same place in both lists.
const NodeFields& node_fields() {
    static const NodeFields fields{
        Symbol::intern("__xml_name"),
        Symbol::intern("__xml_local_name"),
        Symbol::intern("__xml_namespace_uri"),
        Symbol::intern("__xml_text"),
        Symbol::intern("__xml_kind"),
        Symbol::intern("__xml_node_type"),
        Symbol::intern("__xml_unique_id"),
        Symbol::intern("__xml_attrs"),
        Symbol::intern("__xml_attributes"),
        Symbol::intern("__xml_children"),
        Symbol::intern("__xml_parent"),
        Symbol::intern("__xml_document"),
        Symbol::intern("__xml_previous_sibling"),
        Symbol::intern("__xml_next_sibling"),
        Symbol::intern("__document_element"),
    };
    return fields;
}

// Filled by position like node_fields. Each name also has a row in library.cpp, which decides the
// methods that objects of the class answer.
const NodeClasses& node_classes() {
    static const NodeClasses classes{
        Symbol::intern("XMLDocument"), Symbol::intern("DOMElement"), Symbol::intern("DOMText"),
        Symbol::intern("DOMComment"),  Symbol::intern("DOMAttr"),
    };
    return classes;
}

NodeKind node_kind(const Value& value) {
    if (const ObjectValue* object = object_of(value); object && object->fields_pending)
        return pending_node_kind(*object);
    const Value* kind = field(value, node_fields().kind);
    // A missing kind or one that is no String counts as other, just like an unknown word, so
    // values that are no nodes can be passed in.
    if (!kind || !kind->is_string())
        return NodeKind::other;
    std::string_view word = kind->text();
    if (word == "element")
        return NodeKind::element;
    if (word == "text")
        return NodeKind::text;
    if (word == "comment")
        return NodeKind::comment;
    if (word == "attr")
        return NodeKind::attr;
    if (word == "document")
        return NodeKind::document;
    return NodeKind::other;
}

NameParts name_parts_with_scope(std::string_view qualified_name, const NamespaceScope& scope) {
    NameParts parts;
    std::string_view prefix;
    // Only the first colon splits: a:b:c has the prefix a and the local name b:c. A name without a
    // colon is looked up with an empty prefix, and a prefix that the scope lacks leaves
    // namespace_uri unset.
    size_t colon = qualified_name.find(':');
    if (colon == std::string_view::npos) {
        parts.local_name = std::string(qualified_name);
    } else {
        prefix = qualified_name.substr(0, colon);
        parts.local_name = std::string(qualified_name.substr(colon + 1));
    }
    if (auto found = scope.find(absl::string_view(prefix.data(), prefix.size()));
        found != scope.end())
        parts.namespace_uri = found->second;
    return parts;
}

// Takes over the fields in the order given, which create_xml_node relies on. Each object gets a
// class record of its own, with the name set here.
Value new_node_object(Symbol class_name, NodeFieldTable fields) {
    auto klass = Ref<UserClassValue>::make();
    klass->name = class_name;
    auto record = Ref<ObjectValue>::make();
    record->klass = std::move(klass);
    // Any base value makes the object model hand every call of a method
    // the class lacks (all of them) to the native dispatcher.
    record->base = Value::boolean(true);
    record->native_mark = kNodeMark;
    record->fields.assign(std::make_move_iterator(fields.begin()),
                          std::make_move_iterator(fields.end()));
    return Value::from(Kind::Object, std::move(record));
}

namespace {

Value optional_text(const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value();
}

double node_type_of(std::string_view kind) {
    if (kind == "element")
        return 1;
    if (kind == "comment")
        return 8;
    // Reached by text nodes and by any kind word not tested above. Attributes do not come here, as
    // build_attr_object stores 2 itself.
    return 3;
}

} // namespace

Value create_xml_node(NativeRuntime& runtime, const Value& document, Symbol class_name,
                      std::string_view kind, std::string_view qualified_name,
                      std::string_view text) {
    const NodeFields& f = node_fields();
    size_t colon = qualified_name.find(':');
    // Null without a prefix: svg:rect gives rect, while plain rect gives Null. build_attr_object
    // differs and stores the whole name in that case.
    Value local_name =
        colon == std::string_view::npos ? Value() : Value::string(qualified_name.substr(colon + 1));
    NodeFieldTable fields;
    fields.reserve(12);
    fields.emplace_back(f.name, Value::string(qualified_name));
    fields.emplace_back(f.local_name, std::move(local_name));
    fields.emplace_back(f.namespace_uri, Value());
    fields.emplace_back(f.text, Value::string(text));
    fields.emplace_back(f.kind, Value::string(kind));
    fields.emplace_back(f.node_type, Value::number(node_type_of(kind)));
    // Entry 6, counted from 0. The token is made from the object's address, so it is written by
    // that index once the object exists; an entry added above this one would shift it.
    fields.emplace_back(f.unique_id, Value());
    fields.emplace_back(f.attrs, empty_pair_list(runtime));
    fields.emplace_back(f.attributes, empty_array(runtime));
    fields.emplace_back(f.children, empty_array(runtime));
    fields.emplace_back(f.parent, Value());
    fields.emplace_back(f.document, document);
    Value node = new_node_object(class_name, std::move(fields));
    // The object's own address serves as the token: unique among live nodes.
    node.as<ObjectValue>()->fields[6].second =
        Value::string(fmt::format("xml:{}", static_cast<const void*>(node.record())));
    return node;
}

Value build_attr_object(const Value& document, const Value& owner, size_t node_number,
                        size_t position, std::string_view qualified_name, std::string_view value,
                        const NamespaceScope& scope, const Value& empty) {
    const NodeFields& f = node_fields();
    NameParts parts = name_parts_with_scope(qualified_name, scope);
    NodeFieldTable fields;
    fields.reserve(13);
    fields.emplace_back(f.name, Value::string(qualified_name));
    fields.emplace_back(f.local_name, Value::string(std::move(parts.local_name)));
    fields.emplace_back(f.namespace_uri, optional_text(parts.namespace_uri));
    fields.emplace_back(f.text, Value::string(value));
    fields.emplace_back(f.kind, Value::string("attr"));
    fields.emplace_back(f.node_type, Value::number(2));
    // The attribute at position 0 of node 12 gets xml:12:attr:0, so this token follows from the
    // numbers passed in and not from an address.
    fields.emplace_back(f.unique_id,
                        Value::string(fmt::format("xml:{}:attr:{}", node_number, position)));
    fields.emplace_back(f.children, empty);
    fields.emplace_back(f.attributes, empty);
    fields.emplace_back(f.parent, owner);
    fields.emplace_back(f.document, document);
    fields.emplace_back(f.previous_sibling, Value());
    fields.emplace_back(f.next_sibling, Value());
    return new_node_object(node_classes().attr, std::move(fields));
}

Value text_from_library(std::string_view bytes) {
    if (utf8::is_valid(bytes))
        return Value::string(bytes);
    // Invalid bytes do not fail: they are decoded with losses and encoded again, so the String
    // holds valid UTF-8.
    return Value::string(utf8::encode(utf8::decode_lossy(bytes)));
}

Value* stored_field(ObjectValue& object, Symbol name) {
    // Not find_field, which would complete a pending table.
    for (auto& [field, value] : object.fields)
        if (field == name)
            return &value;
    return nullptr;
}

// A null pointer can mean a field that a pending node has yet to store, not just one that is
// missing; field_or_null covers both. A Cell is followed to its content, so callers do not see it.
const Value* field(const Value& node, Symbol name) {
    ObjectValue* object = object_of(node);
    if (!object)
        return nullptr;
    const Value* stored = stored_field(*object, name);
    if (stored && stored->is(Kind::Cell))
        return &cell_content(*stored);
    return stored;
}

Value field_or_null(const Value& node, Symbol name) {
    if (const Value* stored = field(node, name))
        return *stored;
    if (const ObjectValue* object = object_of(node); object && object->fields_pending)
        return derived_field(node, name);
    return Value();
}

const Value* attribute_list(const Value& node) {
    if (const ObjectValue* object = object_of(node); object && object->fields_pending)
        return &pending_attribute_list(node);
    return field(node, node_fields().attributes);
}

bool field_is_text(const Value& node, Symbol name, std::string_view text) {
    // Compares in place, without the copy that field_or_null makes; a tag search does this for
    // each node it passes. A value that is no String matches nothing.
    if (const Value* stored = field(node, name))
        return stored->is_string() && stored->text() == text;
    if (const ObjectValue* object = object_of(node); object && object->fields_pending) {
        Value derived = derived_field(node, name);
        return derived.is_string() && derived.text() == text;
    }
    return false;
}

void set_field(const Value& node, Symbol name, Value value) {
    ObjectValue* object = object_of(node);
    if (!object)
        return;
    // Has to come before the lookup, as preparing may change the table and leave an earlier
    // pointer stale.
    if (object->fields_pending)
        prepare_pending_write(node, name);
    if (Value* stored = stored_field(*object, name)) {
        // Writes into the Cell rather than replacing it, so whatever else refers to that Cell sees
        // the new value.
        if (stored->is(Kind::Cell))
            cell_content(*stored) = std::move(value);
        else
            *stored = std::move(value);
        return;
    }
    object->fields.emplace_back(name, std::move(value));
}

// Moves the value out and leaves Null behind; the entry, or the Cell in it, stays. The caller then
// holds the value without the field sharing it, and has to write it back to keep it.
Value take_field(const Value& node, Symbol name) {
    ObjectValue* object = object_of(node);
    if (!object)
        return Value();
    if (object->fields_pending)
        prepare_pending_write(node, name);
    Value* stored = stored_field(*object, name);
    if (!stored)
        return Value();
    if (stored->is(Kind::Cell))
        return std::exchange(cell_content(*stored), Value());
    return std::exchange(*stored, Value());
}

// Gives a reference into the node's own Array, or to an empty list that lasts for the whole run.
// Changing the children can invalidate it.
const ArrayItems& children_of(const Value& node) {
    static const ArrayItems kNone;
    const Value* children = field(node, node_fields().children);
    if (!children || !children->is(Kind::Array))
        return kNone;
    return array_items(*children);
}

Value xml_children(const Value& node) {
    const Value* children = field(node, node_fields().children);
    if (!children || !children->is(Kind::Array))
        return make_array(Kind::Array, {});
    return *children;
}

void set_xml_children(const Value& node, Value children) {
    set_field(node, node_fields().children, std::move(children));
}

// Looks for the same object, so an equal copy is no match; a node absent from the list gives
// nullopt.
std::optional<size_t> child_index(const Value& parent, const Value& child) {
    const ArrayItems& children = children_of(parent);
    for (size_t i = 0; i < children.size(); ++i)
        if (same_object(children[i], child))
            return i;
    return std::nullopt;
}

bool is_element_value(const Value& value) {
    return node_kind(value) == NodeKind::element;
}

// Null becomes the empty text, so a missing argument reads as empty. No failure is reported to the
// caller.
std::string render_string(const Value& value) {
    switch (value.kind()) {
    case Kind::Null: return std::string();
    case Kind::Boolean: return value.as_boolean() ? "true" : "false";
    case Kind::Number: return number_text(value.as_number());
    case Kind::String: return std::string(value.text());
    default: return value.render();
    }
}

} // namespace tevo::stdlib::xml
