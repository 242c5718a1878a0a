#include "runtime/stdlib/xml/parse.h"

#include "runtime/stdlib/xml/libxml_setup.h"
#include "runtime/stdlib/xml/nodes.h"
#include "runtime/stdlib/xml/parsed_nodes.h"
#include "runtime/stdlib/xml/tree_lifetime.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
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

using AttributePairs = std::vector<std::pair<std::string, std::string>>;

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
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
        pairs.emplace_back(qualified_name(attribute->name, attribute->ns),
                           attribute_value(attribute));
    for (const xmlNs* declaration = element->nsDef; declaration; declaration = declaration->next) {
        std::string name = declaration->prefix
                               ? fmt::format("xmlns:{}", text_of(declaration->prefix))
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

// How many nodes of a libxml2 child list are kept, to size the list of
// their objects before it fills.
size_t kept_nodes(const xmlNode* first) {
    size_t count = 0;
    for (const xmlNode* child = first; child; child = child->next) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE: ++count; break;
        default: break;
        }
    }
    return count;
}

// Builds the parsed nodes (parsed_nodes.h), each storing its name,
// text, attribute store, children, parent and document where they are not
// the defaults.
class TreeBuilder {
public:
    explicit TreeBuilder(NativeRuntime& runtime) : m_parsed(Ref<ParsedDocument>::make()) {
        m_parsed->empty_array = empty_array(runtime);
        m_parsed->empty_pair_list = empty_pair_list(runtime);
    }

    // Each libxml2 node is freed once its object is made (an element once
    // its children are), so the memory it held serves the objects that
    // follow.
    Value build(NativeRuntime& runtime, xmlDoc& parsed) {
        const NodeFields& f = node_fields();
        ScopeRef empty_scope = std::make_shared<NamespaceScope>();
        m_document = new_parsed_node(m_classes.document, next_number(empty_scope), 3);
        ObjectValue& document = *m_document.as<ObjectValue>();
        // The document is its own document.
        document.fields.emplace_back(f.document, m_document);
        document.native_resource = Ref<HeapObject>(Ref<ParsedDocument>(m_parsed));
        std::vector<Frame> stack;
        stack.push_back({parsed.children, nullptr, m_document, {}, empty_scope});
        stack.back().children.reserve(kept_nodes(parsed.children));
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
                AttributePairs pairs = attribute_pairs(node);
                ScopeRef scope = scope_with(top.scope, pairs);
                Value element = make_element(node, top.object, pairs, scope);
                top.children.push_back(element);
                stack.push_back({node->children, node, std::move(element), {}, std::move(scope)});
                stack.back().children.reserve(kept_nodes(node->children));
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                top.children.push_back(make_leaf(NodeKind::text, top, text_of(node->content)));
                discard(node);
                break;
            case XML_COMMENT_NODE:
                top.children.push_back(make_leaf(NodeKind::comment, top, text_of(node->content)));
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
        document.fields.emplace_back(f.document_element, std::move(root));
        watch_tree(runtime, m_document, m_next_number);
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

    // The next node's number, noting the scope in force from it on.
    uint32_t next_number(const ScopeRef& scope) {
        if (m_parsed->scopes.empty() || m_parsed->scopes.back().second != scope)
            m_parsed->scopes.emplace_back(m_next_number, scope);
        return m_next_number++;
    }

    Value make_leaf(NodeKind kind, const Frame& parent, std::string_view text) {
        const NodeFields& f = node_fields();
        Value node =
            new_parsed_node(m_classes.of(kind), next_number(parent.scope), text.empty() ? 2 : 3);
        auto& fields = node.as<ObjectValue>()->fields;
        if (!text.empty())
            fields.emplace_back(f.text, text_from_library(text));
        fields.emplace_back(f.parent, parent.object);
        fields.emplace_back(f.document, m_document);
        return node;
    }

    Value make_element(const xmlNode* source, const Value& parent, const AttributePairs& pairs,
                       const ScopeRef& scope) {
        const NodeFields& f = node_fields();
        size_t stored = 3 + (pairs.empty() ? 0 : 1) + (source->children ? 1 : 0);
        Value element = new_parsed_node(m_classes.element, next_number(scope), stored);
        auto& fields = element.as<ObjectValue>()->fields;
        fields.emplace_back(f.name, element_name(qualified_name(source->name, source->ns)));
        if (!pairs.empty()) {
            std::vector<std::pair<std::string, Value>> store;
            store.reserve(pairs.size());
            for (const auto& [name, value] : pairs)
                store.emplace_back(text_from_library(name).text(), text_from_library(value));
            fields.emplace_back(f.attrs, make_pair_list(std::move(store)));
        }
        fields.emplace_back(f.parent, parent);
        fields.emplace_back(f.document, m_document);
        return element;
    }

    // Tag names recur: a long one is made once and shared.
    Value element_name(const std::string& name) {
        if (name.size() <= Value::kInlineTextLimit)
            return text_from_library(name);
        auto [entry, inserted] = m_names.try_emplace(name);
        if (inserted)
            entry->second = text_from_library(name);
        return entry->second;
    }

    // The node's children are all made: its list.
    static void finish(Frame& frame) {
        if (!frame.children.empty())
            frame.object.as<ObjectValue>()->fields.emplace_back(
                node_fields().children, make_array(Kind::Array, std::move(frame.children)));
        if (frame.source)
            discard(frame.source);
    }

    static void discard(xmlNode* node) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }

    Ref<ParsedDocument> m_parsed;
    SharedNodeClasses m_classes;
    absl::flat_hash_map<std::string, Value> m_names;
    Value m_document;
    uint32_t m_next_number = 0;
};

TevoCoreError parse_failed(std::string_view reason) {
    return TevoCoreError::runtime(fmt::format("XML.parse failed: {}", reason));
}

} // namespace

Result<Value> parse_xml_document(NativeRuntime& runtime, std::string_view text) {
    if (text.size() > kLargestText)
        return parse_failed("Document too large for i32.");
    TRY(prepare_libxml());
    std::unique_ptr<xmlDoc, DocumentDeleter> parsed(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions));
    if (!parsed)
        return parse_failed("Got a Null pointer");
    return TreeBuilder(runtime).build(runtime, *parsed);
}

} // namespace tevo::stdlib::xml
