/*
 * Builds a throwaway libxml2 tree from node objects, then either writes it out as text or runs an
 * XPath expression on it. LibxmlProjection::from_value walks the objects with explicit stacks,
 * creating libxml2 nodes and noting in a NodeMap which object each stands for; object_for looks
 * there when XPath selects nodes. The map is keyed by libxml2 addresses, so its entries hold only
 * while the projection that owns the tree is alive, and evaluate therefore hands results to a
 * callback before it frees anything. Failures travel up as a ProjectionFault, which
 * serialize_with_fault passes on and the XPath calls drop.
 */
#include "runtime/stdlib/xml/projection.h"

#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/stdlib/xml/libxml_setup.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <memory>
#include <optional>

namespace tevo::stdlib::xml {

namespace {

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
// Frees the node with what is linked below it but does not unlink it, so a node must be released
// from its pointer once a document or a parent takes it over.
struct NodeDeleter {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct ContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ResultDeleter {
    void operator()(xmlXPathObject* result) const { xmlXPathFreeObject(result); }
};

// The libxml2 nodes that stand for node objects. The attributes of an
// element whose attribute objects are not made yet stand for them by their
// owner and position, so that a projection makes none but those an XPath
// expression selects.
struct PendingAttribute {
    // Keeps the element object alive until its attribute objects are asked for.
    Value owner;
    // The index of the pair in the attribute store, which is also the index of its object in the
    // list that attribute_list gives.
    size_t position;
};
struct NodeMap {
    absl::flat_hash_map<const void*, Value> objects;
    // An attribute waits here until object_for first meets it and moves it to the objects.
    absl::flat_hash_map<const void*, PendingAttribute> pending_attributes;
};

// Borrows the string's buffer, so the string must stay alive and unchanged until the libxml2 call
// that reads it has returned.
const xmlChar* library_text(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// A text libxml2 takes as a C string: none with a NUL inside.
std::optional<std::string> c_text(const Value& value) {
    std::string text = render_string(value);
    // libxml2 would stop at the NUL and silently lose the rest: a text of a, NUL, b would be
    // copied as a alone.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    return text;
}

std::optional<std::string> c_text_of_field(const Value& node, Symbol name) {
    return c_text(field_or_null(node, name));
}

// Notes why the projection fails; the null node for the caller to return.
xmlNode* failed(ProjectionFault& fault, ProjectionFault why) {
    fault = why;
    return nullptr;
}

// An element with its attributes (each once, in order, the last value
// winning) and the attribute objects mapped onto them; not its children.
xmlNode* build_element(xmlDoc* document, const Value& value, NodeMap& map, ProjectionFault& fault) {
    std::optional<std::string> name = c_text_of_field(value, node_fields().name);
    if (!name)
        return failed(fault, ProjectionFault::nul_character);
    // No namespace is passed, so a prefixed name such as a:b stays whole as the element's name.
    std::unique_ptr<xmlNode, NodeDeleter> element(
        xmlNewDocRawNode(document, nullptr, library_text(*name), nullptr));
    if (!element)
        return failed(fault, ProjectionFault::library);
    if (const Value* store = field(value, node_fields().attrs);
        store && store->is(Kind::PairList)) {
        // Setting a name again replaces the value on the attribute already there: the pairs x=1,
        // y=2, x=3 give x=3 followed by y=2. An early return frees the half-built element through
        // its pointer.
        for (const auto& [key, attribute_value] : pair_list_items(*store)) {
            std::optional<std::string> text = c_text(attribute_value);
            if (key.find('\0') != std::string::npos || !text)
                return failed(fault, ProjectionFault::nul_character);
            if (!xmlSetProp(element.get(), library_text(key), library_text(*text)))
                return failed(fault, ProjectionFault::library);
        }
    }
    map.objects.insert_or_assign(element.get(), value);
    // The field is only looked up here, not asked of attribute_list, which would make the
    // attribute objects for each element copied. A null result on a pending node means they are
    // not made yet.
    if (const ObjectValue* object = object_of(value);
        object && object->fields_pending && !field(value, node_fields().attributes)) {
        // A pending node's store is as parsed: one attribute object per pair.
        if (const Value* store = field(value, node_fields().attrs);
            store && store->is(Kind::PairList)) {
            const auto& pairs = pair_list_items(*store);
            // With a repeated name both pairs find the same libxml2 attribute, and the later
            // position overwrites the earlier one, so the object mapped is the one whose value won
            // above.
            for (size_t position = 0; position < pairs.size(); ++position)
                if (xmlAttr* found = xmlHasProp(element.get(), library_text(pairs[position].first)))
                    map.pending_attributes.insert_or_assign(found,
                                                            PendingAttribute{value, position});
        }
    } else if (const Value* attributes = field(value, node_fields().attributes);
               attributes && attributes->is(Kind::Array)) {
        // These objects are matched by name and give no text of their own: the values in the copy
        // come from the attribute store. An object whose name is not in the store gets no entry.
        for (const Value& attribute : array_items(*attributes)) {
            if (!attribute.is(Kind::Object))
                continue;
            std::optional<std::string> attribute_name =
                c_text_of_field(attribute, node_fields().name);
            // A name with a NUL cannot match, since such a key in the store has already failed the
            // build, so it is passed over without a fault.
            if (!attribute_name)
                continue;
            if (xmlAttr* found = xmlHasProp(element.get(), library_text(*attribute_name)))
                map.objects.insert_or_assign(found, attribute);
        }
    }
    return element.release();
}

// One node without its children: a text (an attribute object stands as
// a text holding its value), a comment or an element.
xmlNode* build_one(xmlDoc* document, const Value& value, NodeKind kind, NodeMap& map,
                   ProjectionFault& fault) {
    // Elements enter the map inside build_element; for the other kinds the caller adds the entry,
    // because a text may be merged away when it is appended.
    switch (kind) {
    case NodeKind::text:
    case NodeKind::attr:
    case NodeKind::comment: {
        std::optional<std::string> text = c_text_of_field(value, node_fields().text);
        if (!text)
            return failed(fault, ProjectionFault::nul_character);
        xmlNode* node = kind == NodeKind::comment ? xmlNewDocComment(document, library_text(*text))
                                                  : xmlNewDocText(document, library_text(*text));
        return node ? node : failed(fault, ProjectionFault::library);
    }
    case NodeKind::element: return build_element(document, value, map, fault);
    // A document or a value that is no node ends up here and fails the whole projection rather
    // than being left out.
    default: return failed(fault, ProjectionFault::foreign_child);
    }
}

// Whether the subtree below an element nests deeper than a projection
// takes: measured before libxml2 is asked for a single node.
bool too_deep(const Value& element, size_t deepest) {
    // A list being walked and the index of the child to take next; an explicit stack keeps deep
    // trees off the call stack.
    struct Frame {
        const ArrayItems* children;
        size_t next;
    };
    // Holds the nodes whose children have been entered, so that a tree that loops back into itself
    // still ends the walk.
    absl::flat_hash_set<const HeapObject*> entered{element.record()};
    std::vector<Frame> stack{{&children_of(element), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before any push, because push_back may move the frames and leave top
        // dangling.
        const Value& child = (*top.children)[top.next++];
        const ArrayItems& grandchildren = children_of(child);
        // Childless nodes add no frame. A repeated element is skipped here and left to
        // build_libxml_node, which reports it as a repeated node.
        if (grandchildren.empty() || !entered.insert(child.record()).second)
            continue;
        // The stack size counts the root as level 1. With a limit of 2, a root whose child has a
        // child of its own passes (1 + 1 is not above 2), but one more level with children fails
        // at 2 + 1.
        if (stack.size() + 1 > deepest)
            return true;
        stack.push_back({&grandchildren, 0});
    }
    return false;
}

// The libxml2 copy of a node and everything below it, detached, or null
// when some part cannot be copied (a value that is no node, a document
// inside the tree, a node met twice, a tree too deep).
xmlNode* build_libxml_node(xmlDoc* document, const Value& value, size_t deepest, NodeMap& map,
                           ProjectionFault& fault) {
    NodeKind kind = node_kind(value);
    if (kind == NodeKind::element && too_deep(value, deepest))
        return failed(fault, ProjectionFault::too_deep);
    // Children are linked below the root as they are built, so an early return frees the whole
    // partial copy through this one pointer.
    std::unique_ptr<xmlNode, NodeDeleter> root(build_one(document, value, kind, map, fault));
    if (!root)
        return nullptr;
    // A node that is no element is copied alone; its child list is not read.
    if (kind != NodeKind::element) {
        map.objects.insert_or_assign(root.get(), value);
        return root.release();
    }
    struct Frame {
        xmlNode* element;
        const ArrayItems* children;
        size_t next;
    };
    // Starts with the root, so an element that lists its own ancestor is caught as well.
    absl::flat_hash_set<const HeapObject*> entered{value.record()};
    std::vector<Frame> stack{{root.get(), &children_of(value), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->size()) {
            stack.pop_back();
            continue;
        }
        const Value& child = (*top.children)[top.next++];
        NodeKind child_kind = node_kind(child);
        // Unlike in too_deep, childless elements are recorded too. Texts and comments are not: one
        // text object listed in two places is copied twice, and both copies may map to it.
        if (child_kind == NodeKind::element && !entered.insert(child.record()).second)
            return failed(fault, ProjectionFault::repeated_node);
        // Catches what too_deep lets through, an innermost element without children. With a limit
        // of 2, the chain a, b, c passes there because c adds no frame, but here c is met with two
        // frames on the stack and fails.
        if (child_kind == NodeKind::element && stack.size() >= deepest)
            return failed(fault, ProjectionFault::too_deep);
        xmlNode* built = build_one(document, child, child_kind, map, fault);
        if (!built)
            return nullptr;
        xmlNode* appended = xmlAddChild(top.element, built);
        // A failed append leaves the node with this function, so it is freed by hand. After a
        // successful one it belongs to the parent or, if merged, is already gone: appending b
        // after a gives back the first node, now reading ab, and built must not be touched.
        if (!appended) {
            xmlFreeNode(built);
            return failed(fault, ProjectionFault::library);
        }
        // A text appended after a text is merged into it (and freed): the
        // earlier node stands for both, so the later object has no entry.
        if (appended == built && child_kind != NodeKind::element)
            map.objects.insert_or_assign(built, child);
        // Elements are not merged, so built is still valid here. The push comes last because it
        // may invalidate top.
        if (child_kind == NodeKind::element)
            stack.push_back({built, &children_of(child), 0});
    }
    return root.release();
}

// A private libxml2 copy of one node value and the map back to the
// node objects.
class LibxmlProjection {
public:
    // The projection, or none with `fault` saying why.
    static std::optional<LibxmlProjection> from_value(const Value& value, size_t deepest,
                                                      ProjectionFault& fault) {
        // Checked before libxml2 is used, so a plain value costs no document.
        NodeKind kind = value.is(Kind::Object) ? node_kind(value) : NodeKind::other;
        if (kind == NodeKind::other) {
            fault = ProjectionFault::not_a_node;
            return std::nullopt;
        }
        // A node comes from a parse, which has bound the library.
        if (prepare_libxml().is_error()) {
            fault = ProjectionFault::library;
            return std::nullopt;
        }
        LibxmlProjection projection;
        // The document comes first because the nodes are created for it.
        projection.m_document.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        if (!projection.m_document) {
            fault = ProjectionFault::library;
            return std::nullopt;
        }
        xmlDoc* document = projection.m_document.get();
        switch (kind) {
        case NodeKind::text:
        case NodeKind::attr:
        case NodeKind::comment: {
            xmlNode* node = build_libxml_node(document, value, deepest, projection.m_map, fault);
            if (!node)
                return std::nullopt;
            // The node is not linked into the document, so freeing the document would not free it;
            // it gets an owner of its own.
            projection.m_detached.reset(node);
            projection.m_context = node;
            return projection;
        }
        case NodeKind::element: {
            xmlNode* node = build_libxml_node(document, value, deepest, projection.m_map, fault);
            if (!node)
                return std::nullopt;
            // The document owns the element from here on. Only this subtree is copied, so an
            // expression cannot reach the element's real parent or siblings, and an absolute path
            // starts at this element's own document.
            xmlDocSetRootElement(document, node);
            projection.m_context = node;
            return projection;
        }
        case NodeKind::document:
            // The first element child becomes the root and the loop stops there. A document
            // without one still gives a projection, with an empty libxml2 document and no context
            // node.
            for (const Value& child : children_of(value)) {
                if (!is_element_value(child))
                    continue;
                xmlNode* node =
                    build_libxml_node(document, child, deepest, projection.m_map, fault);
                if (!node)
                    return std::nullopt;
                xmlDocSetRootElement(document, node);
                break;
            }
            return projection;
        case NodeKind::other: break;
        }
        return std::nullopt;
    }

    xmlDoc* document() const { return m_document.get(); }
    xmlNode* context() const { return m_context; }
    // The object a libxml2 node stands for, or null when it has none, as for the document node
    // that the expression / selects. The pointer leads into a hash map that a later call may
    // rearrange, so the value must be copied out before the next call.
    const Value* object_for(const void* node) {
        if (auto found = m_map.objects.find(node); found != m_map.objects.end())
            return &found->second;
        auto pending = m_map.pending_attributes.find(node);
        if (pending == m_map.pending_attributes.end())
            return nullptr;
        // This may make and store the owner's attribute objects. Other pending attributes of the
        // same owner stay valid, since their positions index that same list.
        const Value* list = attribute_list(pending->second.owner);
        if (!list || !list->is(Kind::Array) ||
            pending->second.position >= array_items(*list).size())
            return nullptr;
        // Copied out before the erase, which ends the entry along with its position and its hold
        // on the owner.
        Value attribute = array_items(*list)[pending->second.position];
        m_map.pending_attributes.erase(pending);
        return &m_map.objects.insert_or_assign(node, std::move(attribute)).first->second;
    }

private:
    LibxmlProjection() = default;

    std::unique_ptr<xmlDoc, DocumentDeleter> m_document;
    // A context node outside the document; freed before it.
    std::unique_ptr<xmlNode, NodeDeleter> m_detached;
    // Null when a document was projected; otherwise borrowed from m_document or m_detached.
    xmlNode* m_context = nullptr;
    NodeMap m_map;
};

std::string text_of_library(const xmlChar* bytes, size_t length) {
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    // Valid bytes are returned as they are; others go through a lossy decoding, so the caller
    // still gets a text.
    if (utf8::is_valid(text))
        return std::string(text);
    return utf8::encode(utf8::decode_lossy(text));
}

std::string buffer_text(const xmlBuffer* buffer) {
    return text_of_library(xmlBufferContent(buffer), static_cast<size_t>(xmlBufferLength(buffer)));
}

// Runs the expression on the projection, or gives nothing on any failure.
template <typename Use>
void evaluate(const Value& value, std::string_view expression, size_t deepest, Use use) {
    std::string_view trimmed = trim_white_space(expression);
    // The expression is passed as a C string, so a NUL would cut it short and a different
    // expression would run.
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos)
        return;
    ProjectionFault fault = ProjectionFault::none;
    std::optional<LibxmlProjection> projection =
        LibxmlProjection::from_value(value, deepest, fault);
    if (!projection)
        return;
    // Declared after the projection and so destroyed before it: the context and the result below
    // both point into its document.
    std::unique_ptr<xmlXPathContext, ContextDeleter> context(
        xmlXPathNewContext(projection->document()));
    if (!context)
        return;
    // Errors of this evaluation go to this handler instead of libxml2's general one; a malformed
    // expression just gives a null result.
    context->error = ignore_structured_error;
    // The view need not end in a NUL, so the expression is copied into a string that does.
    std::string text(trimmed);
    // A detached text or comment is accepted as the context node because it was created for this
    // same document.
    std::unique_ptr<xmlXPathObject, ResultDeleter> result(
        projection->context()
            ? xmlXPathNodeEval(projection->context(), library_text(text), context.get())
            : xmlXPathEvalExpression(library_text(text), context.get()));
    if (result)
        use(*projection, result.get());
}

} // namespace

SerializedXml serialize_with_fault(const Value& value, size_t deepest) {
    ProjectionFault fault = ProjectionFault::none;
    std::optional<LibxmlProjection> projection =
        LibxmlProjection::from_value(value, deepest, fault);
    if (!projection)
        return {std::string(), fault};
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer)
        return {std::string(), ProjectionFault::library};
    // A text, attribute or comment is not linked into the document, so saving the document would
    // leave it out; it is dumped by itself, without added indentation.
    if (!projection->context() || projection->context()->type == XML_ELEMENT_NODE) {
        xmlSaveCtxt* save =
            xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
        if (!save)
            return {std::string(), ProjectionFault::library};
        xmlSaveDoc(save, projection->document());
        // Closing flushes what the save context still holds, so it must come before the buffer is
        // read, and a failed write shows up here.
        if (xmlSaveClose(save) < 0)
            return {std::string(), ProjectionFault::library};
    } else if (xmlNodeDump(buffer.get(), projection->document(), projection->context(), 1, 0) < 0) {
        return {std::string(), ProjectionFault::library};
    }
    return {buffer_text(buffer.get()), ProjectionFault::none};
}

std::string serialize_value(const Value& value, size_t deepest) {
    // The fault is dropped, so an empty text does not tell a failure from a document without a
    // root.
    return serialize_with_fault(value, deepest).text;
}

// The limit must be the one the failed call was given, or the depth in the message is wrong.
std::string projection_fault_text(ProjectionFault fault, size_t deepest) {
    switch (fault) {
    case ProjectionFault::none: return "";
    case ProjectionFault::not_a_node: return "the value is not an XML node";
    case ProjectionFault::foreign_child:
        return "the tree holds a child that is not an element, text or comment";
    case ProjectionFault::repeated_node: return "the tree holds one element in two places";
    case ProjectionFault::too_deep:
        return fmt::format("the tree nests deeper than {} elements", deepest);
    case ProjectionFault::nul_character:
        return "the tree holds a name or text with a NUL character";
    case ProjectionFault::library: return "libxml2 could not write the tree";
    }
    return "";
}

std::vector<Value> findnodes_from_value(const Value& value, std::string_view expression,
                                        size_t deepest) {
    std::vector<Value> found;
    evaluate(value, expression, deepest, [&](LibxmlProjection& projection, xmlXPathObject* result) {
        // An expression such as count(//a) gives a number, not nodes, and so selects nothing.
        if (result->type != XPATH_NODESET || !result->nodesetval)
            return;
        const xmlNodeSet& nodes = *result->nodesetval;
        // Nodes without an object are left out, so the list can be shorter than the node set. Each
        // object is copied at once, before the next lookup can move the map's entries.
        for (int i = 0; i < nodes.nodeNr; ++i)
            if (const Value* object = projection.object_for(nodes.nodeTab[i]))
                found.push_back(*object);
    });
    return found;
}

std::string findvalue_from_value(const Value& value, std::string_view expression, size_t deepest) {
    std::string text;
    evaluate(value, expression, deepest, [&](LibxmlProjection&, xmlXPathObject* result) {
        // A node set becomes the text of its first node in document order, a number such as 3
        // becomes "3", and an empty set gives the empty text, just as a failed evaluation does.
        xmlChar* cast = xmlXPathCastToString(result);
        if (!cast)
            return;
        // Copied before the next line releases libxml2's string.
        text = text_of_library(cast, xmlStrlen(cast));
        free_libxml(cast);
    });
    return text;
}

} // namespace tevo::stdlib::xml
