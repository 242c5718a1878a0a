#include "runtime/stdlib/xml/parse.h"

#include "runtime/stdlib/xml/libxml_setup.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/value/records.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fmt/format.h>
#include <memory>

namespace tevo::stdlib::xml {

namespace {

// Errors and warnings unprinted, no network; nothing else: no recovery,
// no entity substitution, no DTD loading or validation, no huge mode.
constexpr int kParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
static_assert(kParseOptions == 2144);

constexpr size_t kLargestText = 2147483646;

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Where the parser puts each field of a node it makes.
enum Slot : size_t {
    kName,
    kLocalName,
    kNamespaceUri,
    kText,
    kKind,
    kNodeType,
    kUniqueId,
    kAttrs,
    kAttributes,
    kChildren,
    kParent,
    kDocument,
    kPreviousSibling,
    kNextSibling,
    kSlotCount
};

using ScopeRef = std::shared_ptr<const NamespaceScope>;
using AttributePairs = std::vector<std::pair<std::string, std::string>>;

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

Value& slot(const Value& node, Slot which) {
    return node.as<ObjectValue>()->fields[which].second;
}

// An element's name with the prefix of its namespace, unless the name
// carries a colon already.
std::string qualified_name(const xmlChar* name, const xmlNs* ns) {
    std::string_view local = text_of(name);
    if (local.find(':') == std::string_view::npos && ns && ns->prefix && *ns->prefix)
        return fmt::format("{}:{}", text_of(ns->prefix), local);
    return std::string(local);
}

// An attribute's value as its text children give it: references to
// entities a DTD declares are left out, as in element content, so no
// declared entity is ever expanded.
std::string attribute_value(const xmlAttr* attribute) {
    std::string value;
    for (const xmlNode* part = attribute->children; part; part = part->next)
        if (part->type == XML_TEXT_NODE)
            value += text_of(part->content);
    return value;
}

// The attributes, then the namespace declarations as attributes named
// xmlns and xmlns:{prefix}, sorted by name (stably), each name once.
AttributePairs attribute_pairs(const xmlNode* element) {
    AttributePairs pairs;
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
        pairs.emplace_back(qualified_name(attribute->name, attribute->ns), attribute_value(attribute));
    for (const xmlNs* declaration = element->nsDef; declaration; declaration = declaration->next) {
        std::string name = declaration->prefix ? fmt::format("xmlns:{}", text_of(declaration->prefix))
                                               : std::string("xmlns");
        pairs.emplace_back(std::move(name), std::string(text_of(declaration->href)));
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    return pairs;
}

// The parent's scope with the element's own declarations applied.
ScopeRef scope_with(const ScopeRef& parent, const AttributePairs& pairs) {
    std::shared_ptr<NamespaceScope> scope;
    for (const auto& [name, value] : pairs) {
        std::string_view prefix;
        if (name == "xmlns")
            prefix = "";
        else if (name.starts_with("xmlns:"))
            prefix = std::string_view(name).substr(6);
        else
            continue;
        if (!scope)
            scope = std::make_shared<NamespaceScope>(*parent);
        (*scope)[std::string(prefix)] = value;
    }
    return scope ? ScopeRef(std::move(scope)) : parent;
}

class TreeBuilder {
public:
    explicit TreeBuilder(Runtime& runtime) : m_runtime(runtime) {}

    // Each libxml2 node is freed once its object is made (an element once
    // its children are), so the memory it held serves the objects that
    // follow.
    Value build(xmlDoc& parsed) {
        ScopeRef empty_scope = std::make_shared<NamespaceScope>();
        m_document = make_node(node_classes().document, "#document", *empty_scope, "", "document", 9,
                               Value(), empty_pair_list(m_runtime));
        // The document is its own document.
        slot(m_document, kDocument) = m_document;
        std::vector<Frame> stack;
        stack.push_back({parsed.children, nullptr, m_document, {}, empty_scope});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.cursor) {
                finish(top);
                stack.pop_back();
                continue;
            }
            xmlNode* node = top.cursor;
            top.cursor = node->next;
            switch (node->type) {
            case XML_ELEMENT_NODE: {
                Value parent = top.object;
                ScopeRef scope = top.scope;
                AttributePairs pairs = attribute_pairs(node);
                scope = scope_with(scope, pairs);
                Value element = make_element(node, parent, pairs, *scope);
                top.children.push_back(element);
                stack.push_back({node->children, node, std::move(element), {}, std::move(scope)});
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                top.children.push_back(make_node(node_classes().text, "#text", *top.scope,
                                                 text_of(node->content), "text", 3, top.object,
                                                 empty_pair_list(m_runtime)));
                discard(node);
                break;
            case XML_COMMENT_NODE:
                top.children.push_back(make_node(node_classes().comment, "#comment", *top.scope,
                                                 text_of(node->content), "comment", 8, top.object,
                                                 empty_pair_list(m_runtime)));
                discard(node);
                break;
            default: break; // entity references, processing instructions, DTDs: left out whole
            }
        }
        Value root;
        for (const Value& child : children_of(m_document)) {
            if (is_element_value(child)) {
                root = child;
                break;
            }
        }
        m_document.as<ObjectValue>()->fields.emplace_back(node_fields().document_element, std::move(root));
        watch_tree(m_runtime, m_document, m_made);
        return m_document;
    }

private:
    struct Frame {
        xmlNode* cursor;
        xmlNode* source; // the element whose children these are; null for the document
        Value object;
        std::vector<Value> children;
        ScopeRef scope;
    };

    Value make_node(Symbol class_name, std::string_view name, const NamespaceScope& scope,
                    std::string_view text, std::string_view kind, double node_type, Value parent,
                    Value attrs) {
        const NodeFields& f = node_fields();
        NameParts parts = name_parts_with_scope(name, scope);
        NodeFieldTable fields;
        fields.reserve(kSlotCount);
        fields.emplace_back(f.name, text_from_library(name));
        fields.emplace_back(f.local_name, text_from_library(parts.local_name));
        fields.emplace_back(f.namespace_uri,
                            parts.namespace_uri ? text_from_library(*parts.namespace_uri) : Value());
        fields.emplace_back(f.text, text_from_library(text));
        fields.emplace_back(f.kind, Value::string(kind));
        fields.emplace_back(f.node_type, Value::number(node_type));
        fields.emplace_back(f.unique_id, Value::string(fmt::format("xml:{}", m_next_number++)));
        fields.emplace_back(f.attrs, std::move(attrs));
        fields.emplace_back(f.attributes, empty_array(m_runtime));
        fields.emplace_back(f.children, empty_array(m_runtime));
        fields.emplace_back(f.parent, std::move(parent));
        fields.emplace_back(f.document, m_document);
        fields.emplace_back(f.previous_sibling, Value());
        fields.emplace_back(f.next_sibling, Value());
        ++m_made;
        return new_node_object(class_name, std::move(fields));
    }

    Value make_element(const xmlNode* node, Value parent, const AttributePairs& pairs,
                       const NamespaceScope& scope) {
        size_t number = m_next_number;
        std::vector<std::pair<std::string, Value>> stored;
        stored.reserve(pairs.size());
        for (const auto& [name, value] : pairs)
            stored.emplace_back(text_from_library(name).text(), text_from_library(value));
        Value element = make_node(node_classes().element, qualified_name(node->name, node->ns), scope, "",
                                  "element", 1, std::move(parent),
                                  stored.empty() ? empty_pair_list(m_runtime) : make_pair_list(std::move(stored)));
        if (!pairs.empty()) {
            std::vector<Value> attributes;
            attributes.reserve(pairs.size());
            for (size_t position = 0; position < pairs.size(); ++position)
                attributes.push_back(build_attr_object(m_runtime, m_document, element, number, position,
                                                       text_from_library(pairs[position].first).text(),
                                                       text_from_library(pairs[position].second).text(),
                                                       scope));
            m_made += attributes.size();
            slot(element, kAttributes) = make_array(Kind::Array, std::move(attributes));
        }
        return element;
    }

    // The node's children are all made: its list, and each child's
    // neighbours as they stand now.
    static void finish(Frame& frame) {
        std::vector<Value>& children = frame.children;
        for (size_t i = 0; i < children.size(); ++i) {
            if (i > 0)
                slot(children[i], kPreviousSibling) = children[i - 1];
            if (i + 1 < children.size())
                slot(children[i], kNextSibling) = children[i + 1];
        }
        if (!children.empty())
            slot(frame.object, kChildren) = make_array(Kind::Array, std::move(children));
        if (frame.source)
            discard(frame.source);
    }

    static void discard(xmlNode* node) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }

    Runtime& m_runtime;
    Value m_document;
    size_t m_next_number = 0;
    size_t m_made = 0;
};

TevoCoreError parse_failed(std::string_view reason) {
    return TevoCoreError::runtime(fmt::format("XML.parse failed: {}", reason));
}

} // namespace

Result<Value> parse_xml_document(Runtime& runtime, std::string_view text) {
    if (text.size() > kLargestText)
        return parse_failed("Document too large for i32.");
    TRY(prepare_libxml());
    std::unique_ptr<xmlDoc, DocumentDeleter> parsed(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions));
    if (!parsed)
        return parse_failed("Got a Null pointer");
    return TreeBuilder(runtime).build(*parsed);
}

} // namespace tevo::stdlib::xml
