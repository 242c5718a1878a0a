/*
 * Keeps parsed XML nodes small by storing what the parse gave and working out the other fields on
 * request. Until its table is completed, a node answers for a missing field through derived_field,
 * from its class, its number and the ParsedDocument record held by its document object. Completion
 * writes the whole table in a fixed order and ends the pending state. Sibling links and the
 * attribute list derive from data that may be rewritten, so prepare_pending_write has to run
 * before such a write, while the parse-time values can still be found.
 */
#include "runtime/stdlib/xml/parsed_nodes.h"

#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo::stdlib::xml {

namespace {

class ParsedNode final : public ObjectValue {
protected:
    void make_pending_fields() override;
};

Ref<UserClassValue> class_named(Symbol name) {
    auto klass = Ref<UserClassValue>::make();
    klass->name = name;
    return klass;
}

// Works for the document node as well, whose document field refers to itself. The node must still
// be pending, since the cast is unchecked and relies on the field being as the parser stored it.
ParsedDocument& parsed_document_of(ObjectValue& node) {
    const Value* document = stored_field(node, node_fields().document);
    ObjectValue* owner = document ? object_of(*document) : nullptr;
    // The parser gives every node its document, which holds the record; a
    // pending node's document field is never written.
    return *static_cast<ParsedDocument*>(owner->native_resource.get());
}

std::string_view fixed_name(NodeKind kind) {
    switch (kind) {
    case NodeKind::text: return "#text";
    case NodeKind::comment: return "#comment";
    case NodeKind::document: return "#document";
    default: return "";
    }
}

std::string_view kind_word(NodeKind kind) {
    switch (kind) {
    case NodeKind::element: return "element";
    case NodeKind::text: return "text";
    case NodeKind::comment: return "comment";
    case NodeKind::document: return "document";
    default: return "";
    }
}

// The DOM's nodeType numbers. The parser turns CDATA sections into text nodes, so they report 3
// and not the DOM's 4.
double node_type_of(NodeKind kind) {
    switch (kind) {
    case NodeKind::element: return 1;
    case NodeKind::comment: return 8;
    case NodeKind::document: return 9;
    default: return 3;
    }
}

bool stores_siblings(ObjectValue& node) {
    return stored_field(node, node_fields().previous_sibling) != nullptr;
}

// Writes down the parse-time neighbours of the pending children that
// `parent` lists as their own parent, before the list or its node changes.
void freeze_child_siblings(const Value& parent) {
    const NodeFields& f = node_fields();
    const ArrayItems& children = children_of(parent);
    for (size_t i = 0; i < children.size(); ++i) {
        ObjectValue* child = object_of(children[i]);
        // A completed child has both links in its table already. The sibling check also settles a
        // child listed twice: it keeps the neighbours of its first position.
        if (!child || !child->fields_pending || pending_node_kind(*child) == NodeKind::document ||
            stores_siblings(*child))
            continue;
        const Value* own_parent = stored_field(*child, f.parent);
        // A child whose parent field names another node takes nothing from this list. The list
        // must therefore be frozen before a child's parent field is rewritten, or links not yet
        // stored come out Null.
        if (!own_parent || !same_object(*own_parent, parent))
            continue;
        child->fields.reserve(child->fields.size() + 2);
        // For a list of a, b and c, a stores Null and b, b stores a and c, and c stores b and
        // Null.
        child->fields.emplace_back(f.previous_sibling, i > 0 ? children[i - 1] : Value());
        child->fields.emplace_back(f.next_sibling,
                                   i + 1 < children.size() ? children[i + 1] : Value());
    }
}

// The fields in the order the parser gives them.
std::vector<Symbol> complete_order(NodeKind kind) {
    const NodeFields& f = node_fields();
    std::vector<Symbol> order{f.name,
                              f.local_name,
                              f.namespace_uri,
                              f.text,
                              f.kind,
                              f.node_type,
                              f.unique_id,
                              f.attrs,
                              f.attributes,
                              f.children,
                              f.parent,
                              f.document,
                              f.previous_sibling,
                              f.next_sibling};
    if (kind == NodeKind::document)
        order.push_back(f.document_element);
    return order;
}

void ParsedNode::make_pending_fields() {
    Value self = Value::from(Kind::Object, Ref<ObjectValue>::retained(this));
    NodeKind kind = pending_node_kind(*this);
    const NodeFields& f = node_fields();
    // Its own neighbours, from its parent's list while that is as parsed,
    // and its children's, since a script may rewrite its list from now on.
    if (kind != NodeKind::document && !stores_siblings(*this)) {
        // The parent is passed as a copy because freezing appends to the tables of pending
        // children, this node among them, which may move the entry the pointer refers to.
        if (const Value* parent = stored_field(*this, f.parent))
            freeze_child_siblings(Value(*parent));
    }
    // Reached by the document and by a node that its parent's list does not give links to. Storing
    // Null here also keeps derived_field from asking for completion again in the loop below.
    if (!stores_siblings(*this)) {
        fields.emplace_back(f.previous_sibling, Value());
        fields.emplace_back(f.next_sibling, Value());
    }
    freeze_child_siblings(self);
    pending_attribute_list(self);
    std::vector<Symbol> order = complete_order(kind);
    std::vector<Value> values;
    values.reserve(order.size());
    for (Symbol name : order) {
        const Value* stored = stored_field(*this, name);
        // Stored values are copied, not moved, since derived_field still reads the name and the
        // document from the old table for later entries.
        values.push_back(stored ? *stored : derived_field(self, name));
    }
    std::vector<std::pair<FieldName, Value>> table;
    table.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        table.emplace_back(order[i], std::move(values[i]));
    fields = std::move(table);
    // Cleared last, because freeze_child_siblings passes over a node that is no longer pending,
    // this one included.
    fields_pending = false;
}

} // namespace

const NamespaceScope& ParsedDocument::scope_of(uint32_t number) const {
    static const NamespaceScope kNone;
    // Each run holds the first number it applies to, in rising order. With runs starting at 0, 2
    // and 5, number 4 finds the run at 5 and steps back to the one at 2, while number 5 finds the
    // end and steps back to 5.
    auto after =
        std::upper_bound(scopes.begin(), scopes.end(), number,
                         [](uint32_t wanted, const auto& run) { return wanted < run.first; });
    return after == scopes.begin() ? kNone : *std::prev(after)->second;
}

SharedNodeClasses::SharedNodeClasses()
    : document(class_named(node_classes().document)), element(class_named(node_classes().element)),
      text(class_named(node_classes().text)), comment(class_named(node_classes().comment)) {}

const Ref<UserClassValue>& SharedNodeClasses::of(NodeKind kind) const {
    switch (kind) {
    case NodeKind::document: return document;
    case NodeKind::element: return element;
    case NodeKind::comment: return comment;
    default: return text;
    }
}

// The count only reserves room; the caller appends the fields itself.
Value new_parsed_node(const Ref<UserClassValue>& shared_class, uint32_t number,
                      size_t stored_fields) {
    auto record = Ref<ParsedNode>::make();
    record->klass = shared_class;
    record->class_shared = true;
    // Any base value makes the object model hand every call of a method
    // the class lacks (all of them) to the native dispatcher.
    record->base = Value::boolean(true);
    record->native_mark = kNodeMark;
    record->native_number = number;
    record->fields_pending = true;
    record->fields.reserve(stored_fields);
    return Value::from(Kind::Object, Ref<ObjectValue>(std::move(record)));
}

// Read from the class name, because a pending node does not store its kind field.
NodeKind pending_node_kind(const ObjectValue& node) {
    const NodeClasses& classes = node_classes();
    Symbol name = node.klass->name;
    if (name == classes.element)
        return NodeKind::element;
    if (name == classes.text)
        return NodeKind::text;
    if (name == classes.comment)
        return NodeKind::comment;
    if (name == classes.document)
        return NodeKind::document;
    return NodeKind::other;
}

// Expects a pending node that does not store the field; a stored value is not looked for first.
Value derived_field(const Value& node, Symbol name) {
    ObjectValue& object = *object_of(node);
    NodeKind kind = pending_node_kind(object);
    const NodeFields& f = node_fields();
    if (name == f.name)
        return Value::string(fixed_name(kind));
    if (name == f.local_name || name == f.namespace_uri) {
        // The scope is the one in force when the node was numbered, so svg:rect gives rect and the
        // URI that svg had at that place in the text.
        std::string qualified = render_string(field_or_null(node, f.name));
        NameParts parts = name_parts_with_scope(
            qualified, parsed_document_of(object).scope_of(object.native_number));
        if (name == f.local_name)
            return text_from_library(parts.local_name);
        return parts.namespace_uri ? text_from_library(*parts.namespace_uri) : Value();
    }
    if (name == f.text)
        return Value::string("");
    if (name == f.kind)
        return Value::string(kind_word(kind));
    if (name == f.node_type)
        return Value::number(node_type_of(kind));
    if (name == f.unique_id)
        return Value::string(fmt::format("xml:{}", object.native_number));
    if (name == f.attrs)
        return parsed_document_of(object).empty_pair_list;
    if (name == f.children)
        return parsed_document_of(object).empty_array;
    if (name == f.attributes)
        return pending_attribute_list(node);
    if (name == f.previous_sibling || name == f.next_sibling) {
        // Neighbours can't be told from the node alone, so the whole table is completed and the
        // link read from it.
        object.complete_fields();
        return field_or_null(node, name);
    }
    return Value(); // no parent; document_element on a document that has no root
}

// Builds the list once and stores it, so later calls return the same attribute objects. The
// reference points into the node's table and holds only until a field is added or the table is
// replaced.
const Value& pending_attribute_list(const Value& node) {
    ObjectValue& object = *object_of(node);
    const NodeFields& f = node_fields();
    if (const Value* made = stored_field(object, f.attributes))
        return *made;
    ParsedDocument& parsed = parsed_document_of(object);
    Value list = parsed.empty_array;
    const Value* store = stored_field(object, f.attrs);
    if (store && store->is(Kind::PairList) && !pair_list_items(*store).empty()) {
        const auto& pairs = pair_list_items(*store);
        const Value document = *stored_field(object, f.document);
        const NamespaceScope& scope = parsed.scope_of(object.native_number);
        std::vector<Value> attributes;
        attributes.reserve(pairs.size());
        for (size_t position = 0; position < pairs.size(); ++position)
            attributes.push_back(build_attr_object(
                document, node, object.native_number, position, pairs[position].first,
                pairs[position].second.text(), scope, parsed.empty_array));
        list = make_array(Kind::Array, std::move(attributes));
    }
    object.fields.emplace_back(f.attributes, std::move(list));
    return object.fields.back().second;
}

// Text and parent need no preparation here. Other fields complete the node first: a new name would
// change the derived local name and namespace, and a new document would cut the way to the
// ParsedDocument.
void prepare_pending_write(const Value& node, Symbol name) {
    const NodeFields& f = node_fields();
    if (name == f.children)
        freeze_child_siblings(node);
    else if (name == f.attrs)
        pending_attribute_list(node);
    else if (name != f.text && name != f.parent)
        object_of(node)->complete_fields();
}

} // namespace tevo::stdlib::xml
