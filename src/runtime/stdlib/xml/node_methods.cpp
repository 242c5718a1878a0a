#include "runtime/stdlib/xml/node_methods.h"

#include "runtime/stdlib/xml/node_content.h"
#include "runtime/stdlib/xml/projection.h"
#include "runtime/stdlib/xml/tree_edits.h"
#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/stdlib/xml/walks.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::xml {

namespace {

const Value& self(const NativeCall& call) {
    return *call.receiver;
}

Value argument(NativeCall& call, size_t index) {
    const Positional& arguments = call.positional();
    return index < arguments.size() ? arguments[index] : Value();
}

std::string text_argument(NativeCall& call, size_t index) {
    return render_string(argument(call, index));
}

Value predicate(bool holds) {
    return Value::number(holds ? 1 : 0);
}

Value array_of(std::vector<Value> items) {
    return make_array(Kind::Array, std::move(items));
}

// The deepest tree the runtime's policy lets a call project.
size_t deepest(const NativeCall& call) {
    return call.runtime.policy().deepest_xml;
}

Value self_field(NativeCall& call, Symbol name) {
    return field_or_null(self(call), name);
}

Value strings_of(const std::vector<std::string>& texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(Value::string(text));
    return array_of(std::move(items));
}

// The document's root element, where its queries start.
Value document_root(NativeCall& call) {
    return self_field(call, node_fields().document_element);
}

// Calls the function with each node in turn; `stop(result)` ends the walk
// at a node, which is then the answer.
template <typename Stop>
Result<Value> call_each(NativeCall& call, const std::vector<Value>& nodes, Stop stop) {
    Value function = argument(call, 0);
    for (const Value& node : nodes) {
        CallArguments arguments;
        arguments.positional.push_back(node);
        Value result = TRY(call.runtime.call_value(function, std::move(arguments)));
        if (stop(result))
            return node;
    }
    return Value();
}

Result<Value> visit_each(NativeCall& call, const std::vector<Value>& nodes) {
    TRY(call_each(call, nodes, [](const Value&) { return false; }));
    return Value();
}

Result<Value> find_first(NativeCall& call, const std::vector<Value>& nodes) {
    return call_each(call, nodes, [](const Value& result) { return result.is_truthy(); });
}

std::vector<Value> self_and_descendants(const Value& node) {
    std::vector<Value> nodes{node};
    std::vector<Value> below = descendants(node);
    nodes.insert(nodes.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    return nodes;
}

std::vector<Value> query_selector_all(const Value& root, std::string_view selector) {
    if (selector.starts_with("."))
        return {};
    return find_descendants_by_tag_name(root, selector);
}

Value first_or_null(const std::vector<Value>& items) {
    return items.empty() ? Value() : items.front();
}

Value element_children(const Value& node) {
    std::vector<Value> elements;
    for (const Value& child : children_of(node))
        if (is_element_value(child))
            elements.push_back(child);
    return array_of(std::move(elements));
}

// ---- Both families ----

Result<Value> child_nodes(NativeCall& call) { return xml_children(self(call)); }
Result<Value> children(NativeCall& call) { return element_children(self(call)); }
Result<Value> has_child_nodes(NativeCall& call) { return predicate(!children_of(self(call)).empty()); }
Result<Value> to_xml(NativeCall& call) {
    return Value::string(serialize_value(self(call), deepest(call)));
}

// ---- Node properties ----

Result<Value> node_name(NativeCall& call) { return self_field(call, node_fields().name); }
Result<Value> node_kind_method(NativeCall& call) { return self_field(call, node_fields().kind); }
Result<Value> node_type(NativeCall& call) {
    return Value::string(render_string(self_field(call, node_fields().node_type)));
}
Result<Value> node_value(NativeCall& call) {
    NodeKind kind = node_kind(self(call));
    if (kind == NodeKind::element || kind == NodeKind::document)
        return Value();
    return self_field(call, node_fields().text);
}
Result<Value> local_name(NativeCall& call) { return self_field(call, node_fields().local_name); }
Result<Value> namespace_uri(NativeCall& call) { return self_field(call, node_fields().namespace_uri); }
Result<Value> unique_id(NativeCall& call) { return self_field(call, node_fields().unique_id); }

// ---- Navigation and changes ----

Result<Value> parent_node(NativeCall& call) { return self_field(call, node_fields().parent); }
Result<Value> owner_document(NativeCall& call) { return self_field(call, node_fields().document); }
Result<Value> first_child(NativeCall& call) {
    const std::vector<Value>& list = children_of(self(call));
    return list.empty() ? Value() : list.front();
}
Result<Value> last_child(NativeCall& call) {
    const std::vector<Value>& list = children_of(self(call));
    return list.empty() ? Value() : list.back();
}
Result<Value> next_sibling_method(NativeCall& call) { return next_sibling(self(call)); }
Result<Value> previous_sibling_method(NativeCall& call) { return previous_sibling(self(call)); }
Result<Value> contains(NativeCall& call) { return predicate(is_descendant_or_self(self(call), argument(call, 0))); }
Result<Value> is_same_node(NativeCall& call) { return predicate(same_object(self(call), argument(call, 0))); }
Result<Value> is_equal_node(NativeCall& call) {
    return predicate(serialize_value(self(call), deepest(call)) ==
                     serialize_value(argument(call, 0), deepest(call)));
}

Result<Value> append_child_method(NativeCall& call) {
    append_child(call.runtime, self(call), argument(call, 0));
    return Value();
}
Result<Value> prepend_child(NativeCall& call) {
    insert_child(call.runtime, self(call), argument(call, 0), 0);
    return Value();
}
Result<Value> insert_before_method(NativeCall& call) {
    insert_before(call.runtime, self(call), argument(call, 0), argument(call, 1));
    return Value();
}
Result<Value> remove_child_method(NativeCall& call) {
    remove_child(call.runtime, self(call), argument(call, 0));
    return Value();
}
Result<Value> replace_child_method(NativeCall& call) {
    replace_child(call.runtime, self(call), argument(call, 0), argument(call, 1));
    return Value();
}
Result<Value> remove(NativeCall& call) {
    detach_node(call.runtime, self(call));
    return Value();
}
Result<Value> clone_node_method(NativeCall& call) {
    return clone_node(call.runtime, self(call), argument(call, 0).is_truthy());
}
Result<Value> node_visit_each(NativeCall& call) { return visit_each(call, descendants(self(call))); }
Result<Value> node_find_first(NativeCall& call) { return find_first(call, descendants(self(call))); }

// ---- Attributes, text, queries ----

Result<Value> get_attribute_method(NativeCall& call) {
    return Value::string(get_attribute(self(call), text_argument(call, 0)));
}
Result<Value> has_attribute(NativeCall& call) {
    return predicate(!get_attribute(self(call), text_argument(call, 0)).empty());
}
Result<Value> set_attribute_method(NativeCall& call) {
    set_attribute(self(call), text_argument(call, 0), text_argument(call, 1));
    return Value();
}
Result<Value> remove_attribute_method(NativeCall& call) {
    remove_attribute(self(call), text_argument(call, 0));
    return Value();
}
Result<Value> attribute_names_method(NativeCall& call) { return strings_of(attribute_names(self(call))); }
Result<Value> attributes(NativeCall& call) {
    const Value* list = attribute_list(self(call));
    return list ? *list : array_of({});
}
Result<Value> id(NativeCall& call) { return Value::string(get_attribute(self(call), "id")); }
Result<Value> set_id(NativeCall& call) {
    set_attribute(self(call), "id", text_argument(call, 0));
    return Value();
}
Result<Value> text_content_method(NativeCall& call) { return Value::string(text_content(self(call))); }
Result<Value> set_text_content_method(NativeCall& call) {
    set_text_content(call.runtime, self(call), text_argument(call, 0));
    return Value();
}
Result<Value> query_selector(NativeCall& call) {
    return first_or_null(query_selector_all(self(call), text_argument(call, 0)));
}
Result<Value> query_selector_all_method(NativeCall& call) {
    return array_of(query_selector_all(self(call), text_argument(call, 0)));
}
Result<Value> get_elements_by_tag_name(NativeCall& call) {
    return array_of(find_descendants_by_tag_name(self(call), text_argument(call, 0)));
}
Result<Value> findnodes(NativeCall& call) {
    return array_of(findnodes_from_value(self(call), text_argument(call, 0), deepest(call)));
}
Result<Value> findvalue(NativeCall& call) {
    return Value::string(findvalue_from_value(self(call), text_argument(call, 0), deepest(call)));
}

// ---- Documents ----

Result<Value> document_node_name(NativeCall&) { return Value::string("#document"); }
Result<Value> document_node_type(NativeCall&) { return Value::string("9"); }
Result<Value> document_node_kind(NativeCall&) { return Value::string("document"); }
Result<Value> document_element(NativeCall& call) { return document_root(call); }

// A new detached node of the document's own document.
Value create_on_document(NativeCall& call, Symbol class_name, std::string_view kind, std::string_view name,
                         std::string_view text) {
    Value node = create_xml_node(call.runtime, self_field(call, node_fields().document), class_name, kind, name, text);
    watch_tree(call.runtime, node, 1);
    return node;
}
Result<Value> create_element(NativeCall& call) {
    return create_on_document(call, node_classes().element, "element", text_argument(call, 0), "");
}
Result<Value> create_text_node(NativeCall& call) {
    return create_on_document(call, node_classes().text, "text", "#text", text_argument(call, 0));
}
Result<Value> create_comment(NativeCall& call) {
    return create_on_document(call, node_classes().comment, "comment", "#comment", text_argument(call, 0));
}
Result<Value> document_query_selector(NativeCall& call) {
    return first_or_null(query_selector_all(document_root(call), text_argument(call, 0)));
}
Result<Value> document_query_selector_all(NativeCall& call) {
    return array_of(query_selector_all(document_root(call), text_argument(call, 0)));
}
Result<Value> document_get_elements_by_tag_name(NativeCall& call) {
    return array_of(find_descendants_by_tag_name(document_root(call), text_argument(call, 0)));
}
Result<Value> document_findnodes(NativeCall& call) {
    return array_of(
        findnodes_from_value(document_root(call), text_argument(call, 0), deepest(call)));
}
Result<Value> document_findvalue(NativeCall& call) {
    return Value::string(
        findvalue_from_value(document_root(call), text_argument(call, 0), deepest(call)));
}
Result<Value> document_visit_each(NativeCall& call) {
    return visit_each(call, self_and_descendants(self(call)));
}
Result<Value> document_find_first(NativeCall& call) {
    Value root = document_root(call);
    if (!root.is(Kind::Object))
        return Value();
    return find_first(call, self_and_descendants(root));
}

// The entries read no named argument; they are handed over and ignored.
constexpr NamedArguments kIgnored = NamedArguments::Passed;

constexpr MethodRow kNodeMethods[] = {
    {"id", id, kIgnored},
    {"setId", set_id, kIgnored},
    {"data", text_content_method, kIgnored},
    {"setData", set_text_content_method, kIgnored},
    {"toXML", to_xml, kIgnored},
    {"to_String", to_xml, kIgnored},
    {"remove", remove, kIgnored},
    {"tagName", node_name, kIgnored},
    {"nodeName", node_name, kIgnored},
    {"nodeType", node_type, kIgnored},
    {"nodeKind", node_kind_method, kIgnored},
    {"nodeValue", node_value, kIgnored},
    {"localName", local_name, kIgnored},
    {"namespaceURI", namespace_uri, kIgnored},
    {"unique_id", unique_id, kIgnored},
    {"uniqueKey", unique_id, kIgnored},
    {"children", children, kIgnored},
    {"childNodes", child_nodes, kIgnored},
    {"firstChild", first_child, kIgnored},
    {"lastChild", last_child, kIgnored},
    {"nextSibling", next_sibling_method, kIgnored},
    {"previousSibling", previous_sibling_method, kIgnored},
    {"parentNode", parent_node, kIgnored},
    {"ownerDocument", owner_document, kIgnored},
    {"hasChildNodes", has_child_nodes, kIgnored},
    {"contains", contains, kIgnored},
    {"isSameNode", is_same_node, kIgnored},
    {"isEqualNode", is_equal_node, kIgnored},
    {"cloneNode", clone_node_method, kIgnored},
    {"appendChild", append_child_method, kIgnored},
    {"prependChild", prepend_child, kIgnored},
    {"insertBefore", insert_before_method, kIgnored},
    {"removeChild", remove_child_method, kIgnored},
    {"replaceChild", replace_child_method, kIgnored},
    {"attributes", attributes, kIgnored},
    {"attributeNames", attribute_names_method, kIgnored},
    {"getAttribute", get_attribute_method, kIgnored},
    {"setAttribute", set_attribute_method, kIgnored},
    {"hasAttribute", has_attribute, kIgnored},
    {"removeAttribute", remove_attribute_method, kIgnored},
    {"textContent", text_content_method, kIgnored},
    {"setTextContent", set_text_content_method, kIgnored},
    {"findnodes", findnodes, kIgnored},
    {"findvalue", findvalue, kIgnored},
    {"findFirst", node_find_first, kIgnored},
    {"visitEach", node_visit_each, kIgnored},
    {"querySelector", query_selector, kIgnored},
    {"querySelectorAll", query_selector_all_method, kIgnored},
    {"getElementsByTagName", get_elements_by_tag_name, kIgnored},
};
static_assert(std::size(kNodeMethods) == 49);

constexpr MethodRow kDocumentMethods[] = {
    {"toXML", to_xml, kIgnored},
    {"to_String", to_xml, kIgnored},
    {"nodeName", document_node_name, kIgnored},
    {"nodeType", document_node_type, kIgnored},
    {"nodeKind", document_node_kind, kIgnored},
    {"children", children, kIgnored},
    {"childNodes", child_nodes, kIgnored},
    {"hasChildNodes", has_child_nodes, kIgnored},
    {"documentElement", document_element, kIgnored},
    {"createElement", create_element, kIgnored},
    {"createTextNode", create_text_node, kIgnored},
    {"createComment", create_comment, kIgnored},
    {"createCDATASection", create_text_node, kIgnored},
    {"querySelector", document_query_selector, kIgnored},
    {"querySelectorAll", document_query_selector_all, kIgnored},
    {"getElementsByTagName", document_get_elements_by_tag_name, kIgnored},
    {"findnodes", document_findnodes, kIgnored},
    {"findvalue", document_findvalue, kIgnored},
    {"visitEach", document_visit_each, kIgnored},
    {"findFirst", document_find_first, kIgnored},
};
static_assert(std::size(kDocumentMethods) == 20);

} // namespace

constinit const std::span<const MethodRow> kNodeClassMethods = kNodeMethods;
constinit const std::span<const MethodRow> kDocumentClassMethods = kDocumentMethods;

Result<Value> unsupported_node_method(NativeCall& call) {
    return TevoCoreError::thrown(fmt::format("unsupported XML node method '{}'", call.name));
}
Result<Value> unsupported_document_method(NativeCall& call) {
    return TevoCoreError::thrown(fmt::format("unsupported XMLDocument method '{}'", call.name));
}

} // namespace tevo::stdlib::xml
