/*
 * Answers the method calls that scripts make on node objects and documents. The two tables at the
 * end map method names to functions, which read the receiver and the positional arguments through
 * the small helpers at the top and pass the work on to the content, tree-edit, walk and projection
 * code. Queries on a document start at its root element, those on a node at the node itself.
 * Methods that call a script function collect their nodes first, and serialising, comparing,
 * findnodes and findvalue carry the runtime's depth limit.
 */
#include "runtime/stdlib/xml/node_methods.h"

#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/xml/node_content.h"
#include "runtime/stdlib/xml/projection.h"
#include "runtime/stdlib/xml/tree_edits.h"
#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/stdlib/xml/walks.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::xml {

namespace {

const Value& self(const NativeCall& call) {
    return *call.receiver;
}

// A missing argument comes back as Null, so no entry has to check the count first.
Value argument(NativeCall& call, size_t index) {
    return argument_or_null(call.positional(), index);
}

// render_string turns Null into the empty text, so setAttribute called with only a name stores an
// empty value under it.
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
    return call.runtime.deepest_xml();
}

// Goes through field_or_null, so a field that a pending node has not stored yet is derived, and
// one that the object lacks reads as Null.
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
    // Fetched once and used for each call of the walk. A failing call leaves through TRY, so the
    // nodes after it are not visited.
    Value function = argument(call, 0);
    // The list was complete before the first call, so a function that adds or removes nodes does
    // not change which ones are visited.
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

// The answer is the node whose call gave a truthy result, not that result; it is Null when no call
// did.
Result<Value> find_first(NativeCall& call, const std::vector<Value>& nodes) {
    return call_each(call, nodes, [](const Value& result) { return result.is_truthy(); });
}

// The node comes first, then those below it. The value is not checked, so a Null would become an
// entry of the list; document_find_first therefore tests its root beforehand.
std::vector<Value> self_and_descendants(const Value& node) {
    std::vector<Value> nodes{node};
    std::vector<Value> below = descendants(node);
    nodes.insert(nodes.end(), std::make_move_iterator(below.begin()),
                 std::make_move_iterator(below.end()));
    return nodes;
}

// A selector that starts with a dot matches nothing. Any other text is compared whole with the
// node names, so item finds the nodes named item below the root, with the root itself left out.
std::vector<Value> query_selector_all(const Value& root, std::string_view selector) {
    if (selector.starts_with("."))
        return {};
    return find_descendants_by_tag_name(root, selector);
}

Value first_or_null(const std::vector<Value>& items) {
    return items.empty() ? Value() : items.front();
}

// Builds a new Array on each call and keeps only the elements, while child_nodes returns the
// stored list value with text and comments still in it.
Value element_children(const Value& node) {
    std::vector<Value> elements;
    for (const Value& child : children_of(node))
        if (is_element_value(child))
            elements.push_back(child);
    return array_of(std::move(elements));
}

// ---- Both families ----

Result<Value> child_nodes(NativeCall& call) {
    return xml_children(self(call));
}
Result<Value> children(NativeCall& call) {
    return element_children(self(call));
}
Result<Value> has_child_nodes(NativeCall& call) {
    return predicate(!children_of(self(call)).empty());
}
Result<Value> to_xml(NativeCall& call) {
    return Value::string(serialize_value(self(call), deepest(call)));
}

// ---- Node properties ----

Result<Value> node_name(NativeCall& call) {
    return self_field(call, node_fields().name);
}
Result<Value> node_kind_method(NativeCall& call) {
    return self_field(call, node_fields().kind);
}
Result<Value> node_type(NativeCall& call) {
    // The field holds a Number; it is rendered so that nodes answer a String, just as
    // document_node_type does with its constant.
    return Value::string(render_string(self_field(call, node_fields().node_type)));
}
Result<Value> node_value(NativeCall& call) {
    NodeKind kind = node_kind(self(call));
    // Null, not the empty text: create_xml_node gives an element a text field too, which would
    // otherwise be the answer.
    if (kind == NodeKind::element || kind == NodeKind::document)
        return Value();
    return self_field(call, node_fields().text);
}
Result<Value> local_name(NativeCall& call) {
    return self_field(call, node_fields().local_name);
}
Result<Value> namespace_uri(NativeCall& call) {
    return self_field(call, node_fields().namespace_uri);
}
Result<Value> unique_id(NativeCall& call) {
    return self_field(call, node_fields().unique_id);
}

// ---- Navigation and changes ----

Result<Value> parent_node(NativeCall& call) {
    return self_field(call, node_fields().parent);
}
Result<Value> owner_document(NativeCall& call) {
    return self_field(call, node_fields().document);
}
Result<Value> first_child(NativeCall& call) {
    // children_of gives an empty list for a node without a children Array, so firstChild and
    // lastChild answer Null there too.
    const ArrayItems& list = children_of(self(call));
    return list.empty() ? Value() : list.front();
}
Result<Value> last_child(NativeCall& call) {
    const ArrayItems& list = children_of(self(call));
    return list.empty() ? Value() : list.back();
}
Result<Value> next_sibling_method(NativeCall& call) {
    return next_sibling(self(call));
}
Result<Value> previous_sibling_method(NativeCall& call) {
    return previous_sibling(self(call));
}
Result<Value> contains(NativeCall& call) {
    return predicate(is_descendant_or_self(self(call), argument(call, 0)));
}
// Compares identity, not content: two nodes with the same markup differ here and are equal in
// is_equal_node.
Result<Value> is_same_node(NativeCall& call) {
    return predicate(same_object(self(call), argument(call, 0)));
}
Result<Value> is_equal_node(NativeCall& call) {
    // Two separate objects are equal when they serialise to the same text under the same depth
    // limit. Both texts are made before they are compared, so the cost covers both trees even when
    // they differ at once.
    return predicate(serialize_value(self(call), deepest(call)) ==
                     serialize_value(argument(call, 0), deepest(call)));
}

// Like the other edits below, this checks nothing itself: a missing or unsuitable argument reaches
// the tree-edit function as it is, and the rules there decide.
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
Result<Value> node_visit_each(NativeCall& call) {
    // The walk starts below the receiver, so the node itself is not handed to the function;
    // document_visit_each does include its receiver.
    return visit_each(call, descendants(self(call)));
}
Result<Value> node_find_first(NativeCall& call) {
    return find_first(call, descendants(self(call)));
}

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
Result<Value> attribute_names_method(NativeCall& call) {
    return strings_of(attribute_names(self(call)));
}
Result<Value> attributes(NativeCall& call) {
    // This is the list of attribute objects, not the store that setAttribute changes, so an
    // attribute set by a script shows in getAttribute and attributeNames but not here.
    const Value* list = attribute_list(self(call));
    return list ? *list : array_of({});
}
Result<Value> id(NativeCall& call) {
    return Value::string(get_attribute(self(call), "id"));
}
Result<Value> set_id(NativeCall& call) {
    set_attribute(self(call), "id", text_argument(call, 0));
    return Value();
}
Result<Value> text_content_method(NativeCall& call) {
    return Value::string(text_content(self(call)));
}
Result<Value> set_text_content_method(NativeCall& call) {
    set_text_content(call.runtime, self(call), text_argument(call, 0));
    return Value();
}
Result<Value> query_selector(NativeCall& call) {
    // Collects every match before taking the first, so it costs the same walk as querySelectorAll.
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

Result<Value> document_node_name(NativeCall&) {
    // The three answers from here on are constants and do not depend on the fields of the document
    // object.
    return Value::string("#document");
}
Result<Value> document_node_type(NativeCall&) {
    return Value::string("9");
}
Result<Value> document_node_kind(NativeCall&) {
    return Value::string("document");
}
Result<Value> document_element(NativeCall& call) {
    return document_root(call);
}

// A new detached node of the document's own document.
Value create_on_document(NativeCall& call, Symbol class_name, std::string_view kind,
                         std::string_view name, std::string_view text) {
    // The new node gets the value of the receiver's own document field, and its parent stays Null
    // until it is put into a tree.
    Value node = create_xml_node(call.runtime, self_field(call, node_fields().document), class_name,
                                 kind, name, text);
    // Handed to the tree watch before the script gets hold of it, as set_text_content does with
    // its new text node.
    watch_tree(call.runtime, node, 1);
    return node;
}
Result<Value> create_element(NativeCall& call) {
    // For svg:rect the node keeps that full name, with rect as its local name and Null as its
    // namespace.
    return create_on_document(call, node_classes().element, "element", text_argument(call, 0), "");
}
Result<Value> create_text_node(NativeCall& call) {
    // Serves createCDATASection as well, so CDATA content becomes an ordinary text node.
    return create_on_document(call, node_classes().text, "text", "#text", text_argument(call, 0));
}
Result<Value> create_comment(NativeCall& call) {
    return create_on_document(call, node_classes().comment, "comment", "#comment",
                              text_argument(call, 0));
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
    // Starts with the document object, so the first call receives the document and the later ones
    // the nodes below it. document_find_first starts at the root element instead.
    return visit_each(call, self_and_descendants(self(call)));
}
Result<Value> document_find_first(NativeCall& call) {
    Value root = document_root(call);
    // Without a root object there is nothing to test, and the function would otherwise be called
    // once with a value that is no node.
    if (!root.is(Kind::Object))
        return Value();
    return find_first(call, self_and_descendants(root));
}

// The entries read no named argument; they are handed over and ignored.
constexpr MethodRow kNodeMethods[] = {
    {"id", id, kPassed},
    {"setId", set_id, kPassed},
    {"data", text_content_method, kPassed},
    {"setData", set_text_content_method, kPassed},
    {"toXML", to_xml, kPassed},
    {"to_String", to_xml, kPassed},
    {"remove", remove, kPassed},
    {"tagName", node_name, kPassed},
    {"nodeName", node_name, kPassed},
    {"nodeType", node_type, kPassed},
    {"nodeKind", node_kind_method, kPassed},
    {"nodeValue", node_value, kPassed},
    {"localName", local_name, kPassed},
    {"namespaceURI", namespace_uri, kPassed},
    {"unique_id", unique_id, kPassed},
    {"uniqueKey", unique_id, kPassed},
    {"children", children, kPassed},
    {"childNodes", child_nodes, kPassed},
    {"firstChild", first_child, kPassed},
    {"lastChild", last_child, kPassed},
    {"nextSibling", next_sibling_method, kPassed},
    {"previousSibling", previous_sibling_method, kPassed},
    {"parentNode", parent_node, kPassed},
    {"ownerDocument", owner_document, kPassed},
    {"hasChildNodes", has_child_nodes, kPassed},
    {"contains", contains, kPassed},
    {"isSameNode", is_same_node, kPassed},
    {"isEqualNode", is_equal_node, kPassed},
    {"cloneNode", clone_node_method, kPassed},
    {"appendChild", append_child_method, kPassed},
    {"prependChild", prepend_child, kPassed},
    {"insertBefore", insert_before_method, kPassed},
    {"removeChild", remove_child_method, kPassed},
    {"replaceChild", replace_child_method, kPassed},
    {"attributes", attributes, kPassed},
    {"attributeNames", attribute_names_method, kPassed},
    {"getAttribute", get_attribute_method, kPassed},
    {"setAttribute", set_attribute_method, kPassed},
    {"hasAttribute", has_attribute, kPassed},
    {"removeAttribute", remove_attribute_method, kPassed},
    {"textContent", text_content_method, kPassed},
    {"setTextContent", set_text_content_method, kPassed},
    {"findnodes", findnodes, kPassed},
    {"findvalue", findvalue, kPassed},
    {"findFirst", node_find_first, kPassed},
    {"visitEach", node_visit_each, kPassed},
    {"querySelector", query_selector, kPassed},
    {"querySelectorAll", query_selector_all_method, kPassed},
    {"getElementsByTagName", get_elements_by_tag_name, kPassed},
};
// Adding or dropping a row fails to build until this count follows, so the set of methods cannot
// change size unnoticed.
static_assert(std::size(kNodeMethods) == 49);

constexpr MethodRow kDocumentMethods[] = {
    {"toXML", to_xml, kPassed},
    {"to_String", to_xml, kPassed},
    {"nodeName", document_node_name, kPassed},
    {"nodeType", document_node_type, kPassed},
    {"nodeKind", document_node_kind, kPassed},
    {"children", children, kPassed},
    {"childNodes", child_nodes, kPassed},
    {"hasChildNodes", has_child_nodes, kPassed},
    {"documentElement", document_element, kPassed},
    {"createElement", create_element, kPassed},
    {"createTextNode", create_text_node, kPassed},
    {"createComment", create_comment, kPassed},
    {"createCDATASection", create_text_node, kPassed},
    {"querySelector", document_query_selector, kPassed},
    {"querySelectorAll", document_query_selector_all, kPassed},
    {"getElementsByTagName", document_get_elements_by_tag_name, kPassed},
    {"findnodes", document_findnodes, kPassed},
    {"findvalue", document_findvalue, kPassed},
    {"visitEach", document_visit_each, kPassed},
    {"findFirst", document_find_first, kPassed},
};
// Documents have a table of their own: a name listed only for nodes, such as getAttribute or
// appendChild, fails on a document.
static_assert(std::size(kDocumentMethods) == 20);

} // namespace

// constinit fixes both spans before any start-up code runs, so the class rows in library.cpp,
// built at start-up in another unit, find them filled whatever order the units start in.
constinit const std::span<const MethodRow> kNodeClassMethods = kNodeMethods;
constinit const std::span<const MethodRow> kDocumentClassMethods = kDocumentMethods;

} // namespace tevo::stdlib::xml
