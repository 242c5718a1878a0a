// Reading YAML: libfyaml's event parser does the syntax (YAML 1.2); the
// tree builder here does the rest of what loading means for us. It keeps
// one document, types scalars by their tags or the core schema (quoted and
// block scalars stay strings), refuses repeated keys, expands aliases
// within a budget and bounds nesting.

#include "runtime/stdlib/yaml/yaml_events.h"
#include "runtime/stdlib/yaml/yaml_scalars.h"
#include "runtime/stdlib/yaml/yaml_text.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::yaml {

namespace {

// Aliases may copy at most this many nodes in all, so that a small text
// cannot expand into an enormous tree.
constexpr size_t kMaxAliasNodes = 1'000'000;
// Mappings with more keys than this look repeated keys up by hash.
constexpr size_t kLinearKeyLimit = 8;

// `count` is the node itself plus everything beneath it, and `height` is how many collections are
// nested in it, 0 for a scalar. expand_alias holds the first against the alias budget and the
// second against the depth limit.
struct NodeSize {
    size_t count = 0;
    int height = 0;
};

// Walks the whole tree: `[1, [2]]` gives a count of 4 and a height of 2. The recursion goes no
// deeper than kMaxYamlDepth collections, because read_document and expand_alias refuse deeper
// trees before they are built.
NodeSize size_of(const YamlNode& node) {
    NodeSize size{1, 0};
    for (const YamlNode& child : node.children) {
        NodeSize inner = size_of(child);
        size.count += inner.count;
        size.height = std::max(size.height, inner.height);
    }
    // An empty collection is still one level high, just as it takes one entry in m_open while it
    // is read.
    if (node.is_collection())
        size.height += 1;
    return size;
}

// A text that identifies a key node up to `same_node`, for hashing. Every
// part says how long it is, so no two nodes share a text.
void append_fingerprint(std::string& out, const YamlNode& node) {
    // The type comes first, so the integer 1, the float 1.0 and the string "1" stay different
    // keys, as they are for same_node.
    out += static_cast<char>('A' + static_cast<int>(node.type));
    switch (node.type) {
    case YamlNode::Type::Null: break;
    case YamlNode::Type::Boolean: out += node.boolean ? '1' : '0'; break;
    case YamlNode::Type::Integer:
        fmt::format_to(std::back_inserter(out), "{};", node.integer);
        break;
    case YamlNode::Type::Unsigned:
        fmt::format_to(std::back_inserter(out), "{};", node.unsigned_integer);
        break;
    case YamlNode::Type::Float:
        // same_node takes any two NaNs as equal, and fmt may print a sign on one, so they all get
        // one fixed text.
        if (std::isnan(node.number)) {
            out += "nan;";
        } else {
            double number = node.number == 0 ? 0.0 : node.number; // -0 equals 0
            // fmt prints the shortest digits that read back as the same double, so unequal numbers
            // never share a text.
            fmt::format_to(std::back_inserter(out), "{};", number);
        }
        break;
    case YamlNode::Type::String:
        fmt::format_to(std::back_inserter(out), "{}:", node.text.size());
        out += node.text;
        break;
    case YamlNode::Type::Sequence:
    case YamlNode::Type::Mapping:
        // The child count keeps `[[1], 2]` apart from `[[1, 2]]`. In a mapping it counts keys and
        // values separately, and the order of the entries matters, as it does in same_node.
        fmt::format_to(std::back_inserter(out), "{}:", node.children.size());
        for (const YamlNode& child : node.children)
            append_fingerprint(out, child);
        break;
    }
}

std::string fingerprint(const YamlNode& node) {
    std::string out;
    append_fingerprint(out, node);
    return out;
}

// "duplicate entry with key ..." as the key's type shows it.
std::string duplicate_message(const YamlNode& key) {
    switch (key.type) {
    case YamlNode::Type::Null: return "duplicate entry with null key";
    case YamlNode::Type::Boolean:
        return fmt::format("duplicate entry with key `{}`", key.boolean ? "true" : "false");
    case YamlNode::Type::Integer: return fmt::format("duplicate entry with key {}", key.integer);
    case YamlNode::Type::Unsigned:
        return fmt::format("duplicate entry with key {}", key.unsigned_integer);
    case YamlNode::Type::Float: {
        std::string text = "duplicate entry with key ";
        append_yaml_float(text, key.number);
        return text;
    }
    case YamlNode::Type::String: return "duplicate entry with key " + double_quoted_yaml(key.text);
    default: return "duplicate entry in YAML map";
    }
}

// A sequence or mapping still being read.
struct OpenCollection {
    // For a mapping, the children are key, value, key, value in turn; add tells from their number
    // which comes next.
    YamlNode node;
    // Empty without an anchor. The name only enters m_anchors once the collection is complete;
    // until then expand_alias finds it here.
    std::string anchor;
    // The fingerprints of a large mapping's keys.
    absl::flat_hash_set<std::string> key_prints;
};

// The size is measured once, when the anchor is stored, so that each alias can be checked against
// the limits before anything is copied.
struct Anchored {
    YamlNode node;
    NodeSize size;
};

// Turns the event stream into one tree. Collections wait on the stack m_open until their end
// event; each finished node, whether scalar, alias copy or collection, goes through add, which
// hangs it in the innermost open collection or makes it the root.
class TreeBuilder {
public:
    explicit TreeBuilder(std::string_view text) : m_events(text) {}

    // Reads on to the end of the stream even when the root is complete, so a second document or a
    // later syntax error still makes the whole read fail.
    Result<YamlNode> read_document() {
        bool seen_document = false;
        for (;;) {
            YamlEvent e = TRY(m_events.next());
            switch (e.type) {
            case YamlEvent::Type::DocumentStart:
                if (seen_document)
                    return decode_error("deserializing from YAML containing more than one document "
                                        "is not supported");
                seen_document = true;
                break;
            case YamlEvent::Type::StreamEnd:
                if (!seen_document)
                    return decode_error("EOF while parsing a value");
                return std::move(m_root);
            case YamlEvent::Type::Scalar: {
                YamlNode node = TRY(scalar_node(e));
                // The anchor takes its copy first, since the next line moves the node away.
                remember_anchor(e.anchor, node);
                TRY(add(std::move(node), e.offset));
                break;
            }
            // The copy goes through add like any other node, so an alias can serve as a key and is
            // checked for repetition too.
            case YamlEvent::Type::Alias: TRY(add(TRY(expand_alias(e)), e.offset)); break;
            case YamlEvent::Type::SequenceStart:
            case YamlEvent::Type::MappingStart:
                // Checked before the push, so at most kMaxYamlDepth collections are ever open.
                // This also bounds the recursion in size_of, same_node and append_fingerprint.
                if (m_open.size() >= static_cast<size_t>(kMaxYamlDepth))
                    return nesting_too_deep();
                m_open.push_back({e.type == YamlEvent::Type::SequenceStart ? YamlNode::sequence()
                                                                           : YamlNode::mapping(),
                                  std::string(e.anchor),
                                  {}});
                break;
            case YamlEvent::Type::SequenceEnd:
            case YamlEvent::Type::MappingEnd: {
                // The collection must leave the stack before add runs, or add would take it for
                // its own parent. This relies on the event parser pairing every end with a start.
                OpenCollection done = std::move(m_open.back());
                m_open.pop_back();
                remember_anchor(done.anchor, done.node);
                TRY(add(std::move(done.node), e.offset));
                break;
            }
            case YamlEvent::Type::Other: break;
            }
        }
    }

private:
    Result<YamlNode> scalar_node(const YamlEvent& e) {
        // A tag that scalar_tag doesn't know also comes back as None, so a plain `!foo 12` still
        // becomes the integer 12.
        ScalarTag tag = scalar_tag(e.tag);
        if (tag == ScalarTag::None) {
            if (e.plain)
                return resolve_plain_scalar(e.text);
            return YamlNode::of_string(std::string(e.text));
        }
        // Whether the scalar was quoted doesn't count here: `!!int "12"` is the integer 12, while
        // `!!int abc` is an error.
        std::optional<YamlNode> node = resolve_tagged_scalar(tag, e.text);
        if (!node)
            return m_events.error_at(
                fmt::format("invalid value {} for tag {}", double_quoted_yaml(e.text), e.tag),
                e.offset);
        return std::move(*node);
    }

    void remember_anchor(std::string_view anchor, const YamlNode& node) {
        // An anchor name may be used again; aliases that follow get the latest node.
        if (!anchor.empty())
            m_anchors.insert_or_assign(std::string(anchor), Anchored{node, size_of(node)});
    }

    Result<YamlNode> expand_alias(const YamlEvent& e) {
        std::string_view name = e.text;
        // Must come before the lookup in m_anchors: in `[&a 1, &a [*a]]` the map still holds the
        // 1, though the name already means the collection being read.
        for (const OpenCollection& open : m_open)
            if (open.anchor == name)
                return m_events.error_at(
                    fmt::format("alias *{} refers to the collection that contains it", name),
                    e.offset);
        auto found = m_anchors.find(std::string(name));
        if (found == m_anchors.end())
            return m_events.error_at(fmt::format("unknown anchor for alias *{}", name), e.offset);
        const Anchored& anchored = found->second;
        // Adds up over the whole document. Aliases inside an anchored collection were expanded
        // when it was built, so they count again with each copy: if `a` has 11 nodes, a list `b`
        // of ten `*a` has 111, and each `*b` costs 111.
        m_alias_nodes += anchored.size.count;
        if (m_alias_nodes > kMaxAliasNodes)
            return decode_error("alias expansion limit exceeded");
        // The copy brings its own levels: a tree of height 2 placed inside three open collections
        // reaches depth 5.
        if (m_open.size() + anchored.size.height > static_cast<size_t>(kMaxYamlDepth))
            return nesting_too_deep();
        return anchored.node;
    }

    // Places a finished node in the collection being read, or makes it the
    // document.
    Result<void> add(YamlNode node, size_t offset) {
        if (m_open.empty()) {
            m_root = std::move(node);
            return {};
        }
        OpenCollection& open = m_open.back();
        std::vector<YamlNode>& children = open.node.children;
        // An even number of children means all pairs are complete and a key comes next: in `{a:
        // 1}`, `a` arrives at 0 children and `1` at 1.
        bool is_key = open.node.type == YamlNode::Type::Mapping && children.size() % 2 == 0;
        if (is_key && is_repeated_key(open, node))
            return m_events.error_at(duplicate_message(node), offset);
        children.push_back(std::move(node));
        return {};
    }

    // Expects complete pairs, so the keys are at the even indices, and the key in question not yet
    // among them.
    static bool is_repeated_key(OpenCollection& open, const YamlNode& key) {
        const std::vector<YamlNode>& children = open.node.children;
        size_t keys = children.size() / 2;
        // The first eight keys are compared directly; the ninth finds 8 keys in 16 children and
        // goes on to the hashes.
        if (keys < kLinearKeyLimit) {
            for (size_t i = 0; i < children.size(); i += 2)
                if (same_node(children[i], key))
                    return true;
            return false;
        }
        // Empty only the first time a mapping gets here, when the keys so far are caught up on.
        // After that each new key costs one fingerprint.
        if (open.key_prints.empty())
            for (size_t i = 0; i < children.size(); i += 2)
                open.key_prints.insert(fingerprint(children[i]));
        // Also records the new key, so a key that passes must then be added to the children.
        return !open.key_prints.insert(fingerprint(key)).second;
    }

    YamlEventParser m_events;
    YamlNode m_root;
    std::vector<OpenCollection> m_open;
    absl::flat_hash_map<std::string, Anchored> m_anchors;
    // Nodes copied by aliases so far, held against kMaxAliasNodes.
    size_t m_alias_nodes = 0;
};

} // namespace

// Equality for mapping keys. It must agree with append_fingerprint, since a growing mapping
// changes from one to the other; a difference would make the answer depend on the number of keys.
// Mappings with the same entries in another order are not the same here.
bool same_node(const YamlNode& left, const YamlNode& right) {
    if (left.type != right.type)
        return false;
    switch (left.type) {
    case YamlNode::Type::Null: return true;
    case YamlNode::Type::Boolean: return left.boolean == right.boolean;
    case YamlNode::Type::Integer: return left.integer == right.integer;
    case YamlNode::Type::Unsigned: return left.unsigned_integer == right.unsigned_integer;
    case YamlNode::Type::Float:
        // NaN differs from itself under ==, so without the second test a repeated `.nan` key would
        // pass.
        return left.number == right.number || (std::isnan(left.number) && std::isnan(right.number));
    case YamlNode::Type::String: return left.text == right.text;
    case YamlNode::Type::Sequence:
    case YamlNode::Type::Mapping:
        if (left.children.size() != right.children.size())
            return false;
        for (size_t i = 0; i < left.children.size(); ++i)
            if (!same_node(left.children[i], right.children[i]))
                return false;
        return true;
    }
    return false;
}

// Each call has its own builder, so neither anchors nor the alias budget carry over to another
// text.
Result<YamlNode> read_yaml_document(std::string_view text) {
    return TreeBuilder(text).read_document();
}

} // namespace tevo::stdlib::yaml
