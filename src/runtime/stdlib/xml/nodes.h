#pragma once

// XML node objects. A document is a tree of ordinary script objects, one
// per node, each of a class made for it alone and named after its kind
// (DOMElement, DOMText, DOMComment, DOMAttr, XMLDocument). A node keeps
// all of its state in fields whose names begin with `__xml_`: the DOM
// methods read and rewrite those fields and nothing else, so a script that
// writes them changes the node. Lists in those fields are held as plain
// Arrays and PairLists (a field written by a script holds a shared cell;
// every reader looks through it). Parsed nodes store only part of their
// fields until something outside this module asks for the table
// (parsed_nodes.h); the functions below answer for them as for the rest.

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/array_items.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::xml {

// The field names, interned once.
struct NodeFields {
    Symbol name;
    Symbol local_name;
    Symbol namespace_uri;
    Symbol text;
    Symbol kind;
    Symbol node_type;
    Symbol unique_id;
    Symbol attrs;
    Symbol attributes;
    Symbol children;
    Symbol parent;
    Symbol document;
    Symbol previous_sibling;
    Symbol next_sibling;
    Symbol document_element;
};
const NodeFields& node_fields();

// The class names of the two families.
struct NodeClasses {
    Symbol document; // XMLDocument
    Symbol element;  // DOMElement
    Symbol text;     // DOMText
    Symbol comment;  // DOMComment
    Symbol attr;     // DOMAttr
};
const NodeClasses& node_classes();

// What `__xml_kind` holds.
enum class NodeKind : uint8_t { element, text, comment, attr, document, other };
NodeKind node_kind(const Value& value);

// Marks the objects this module makes (ObjectValue::native_mark), so that
// the tree collector breaks the links of none but its own.
inline constexpr uint8_t kNodeMark = 0x58;
inline bool is_module_node(const ObjectValue& object) {
    return object.native_mark == kNodeMark;
}

// Prefix to namespace URI; the key "" is the default namespace.
using NamespaceScope = absl::flat_hash_map<std::string, std::string>;

struct NameParts {
    std::string local_name;
    std::optional<std::string> namespace_uri;
};
// Splits a qualified name at its first colon and looks its prefix up in
// the scope (an unprefixed name takes the default namespace).
NameParts name_parts_with_scope(std::string_view qualified_name, const NamespaceScope& scope);

// A field table in the making; `fields` fixes the order.
using NodeFieldTable = std::vector<std::pair<Symbol, Value>>;

// A node object: a new class named `class_name` (no parent, traits,
// fields or methods), the table as its fields, and a base value that
// hands every method call to this module.
Value new_node_object(Symbol class_name, NodeFieldTable fields);

// A detached node as the document factories and setTextContent make it:
// twelve fields, an id in pointer form.
Value create_xml_node(NativeRuntime& runtime, const Value& document, Symbol class_name,
                      std::string_view kind, std::string_view qualified_name,
                      std::string_view text);

// An attribute object of a parsed element; `empty` is the empty list its
// children and attributes start with.
Value build_attr_object(const Value& document, const Value& owner, size_t node_number,
                        size_t position, std::string_view qualified_name, std::string_view value,
                        const NamespaceScope& scope, const Value& empty);

// A String of text that libxml2 gave, which may hold bytes that are not
// UTF-8 (replaced by U+FFFD).
Value text_from_library(std::string_view bytes);

// The empty lists a new node starts with, shared until one changes (one
// pair per runtime, since counts are not shared between threads).
Value empty_array(NativeRuntime& runtime);
Value empty_pair_list(NativeRuntime& runtime);

// ---- Field access ----

// The object behind a value, or null.
inline ObjectValue* object_of(const Value& value) {
    return value.is(Kind::Object) ? value.as<ObjectValue>() : nullptr;
}

// The entry of a field in the object's table as it stands (a pending table
// stays pending); null when there is none.
Value* stored_field(ObjectValue& object, Symbol name);

// The stored value of a field, looked through a shared cell; null when the
// value is no object or has no such field. A parsed node may not store a
// field that holds its default (no parent, no children, no attributes, the
// empty text), so callers that read a missing field as its default use
// this; any other field is read with field_or_null.
const Value* field(const Value& node, Symbol name);

// A copy of a field's value (a list is a new list of the same objects), or
// Null.
Value field_or_null(const Value& node, Symbol name);

// The `__xml_attributes` list as stored (made first for a parsed node that
// has not made it yet); null when there is none.
const Value* attribute_list(const Value& node);

// Whether a field holds a String equal to `text`.
bool field_is_text(const Value& node, Symbol name, std::string_view text);

// Replaces a field's value, or adds the field.
void set_field(const Value& node, Symbol name, Value value);

// Takes a field's value out, leaving Null (a shared cell is left alone and
// its content taken out of it).
Value take_field(const Value& node, Symbol name);

// The items of the node's child list; empty when the field is missing or
// holds no Array. Valid until the tree changes.
const ArrayItems& children_of(const Value& node);

// A new Array of the children (`xml_children`).
Value xml_children(const Value& node);
void set_xml_children(const Value& node, Value children);

// The first position of `child` (by identity) in the parent's children.
std::optional<size_t> child_index(const Value& parent, const Value& child);

bool is_element_value(const Value& value);
inline bool same_object(const Value& a, const Value& b) {
    return a.is(Kind::Object) && b.is(Kind::Object) && a.record() == b.record();
}

// The text a script value gives as a name, text, selector or expression.
std::string render_string(const Value& value);

} // namespace tevo::stdlib::xml
