// Values to YAML nodes and back.

#include "common/utf8.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/yaml/yaml_text.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::yaml {

namespace {

// Composites nested past this many shared cells hold themselves.
constexpr int kMaxCellChain = 64;

TevoCoreError recursion_limit() {
    return TevoCoreError::thrown("encode failed: recursion limit exceeded");
}

// Integral numbers of the signed 64-bit range are integers; the rest,
// NaN and the infinities included, are floats.
YamlNode number_node(double number) {
    // Every NaN becomes the one quiet NaN, so its sign and payload bits don't reach the node.
    if (std::isnan(number))
        return YamlNode::of_float(std::numeric_limits<double>::quiet_NaN());
    // The bounds keep the cast defined: -2^63 is an exact double and fits int64_t, while 2^63 is
    // one past the largest value, hence the strict upper test. Infinities equal their own
    // truncation and are turned away only by the range. So 3.0 gives the integer 3, while 2.5 and
    // 1e19 stay floats.
    if (number == std::trunc(number) && number >= -9223372036854775808.0 &&
        number < 9223372036854775808.0)
        return YamlNode::of_integer(static_cast<int64_t>(number));
    return YamlNode::of_float(number);
}

// Valid UTF-8 is copied byte for byte; anything else is decoded with loss and encoded again, so
// the node's text is valid UTF-8 but no longer holds the original bytes.
std::string text_of_bytes(std::string_view bytes) {
    if (utf8::is_valid(bytes))
        return std::string(bytes);
    return utf8::encode(utf8::decode_lossy(bytes));
}

// Recursive descent over a value: node_of picks the form, and the helpers call it again for each
// element. The builder has no fields; the nesting level travels as an argument.
class NodeBuilder {
public:
    // `depth` is the number of collections around the value, 0 at the root. Collections check it
    // before they descend, so a scalar is still accepted at kMaxYamlDepth where even an empty
    // collection fails.
    Result<YamlNode> node_of(const Value& value_in, int depth) {
        const Value* value = &value_in;
        // The count restarts for each value: 64 cells in a row are unwrapped, a 65th fails. A
        // cycle that passes through a collection is stopped by the depth check instead.
        for (int hops = 0; value->is(Kind::Cell); ++hops) {
            if (hops == kMaxCellChain)
                return recursion_limit();
            value = &cell_content(*value);
        }
        switch (value->kind()) {
        case Kind::Null: return YamlNode::null();
        case Kind::Boolean: return YamlNode::of_boolean(value->as_boolean());
        case Kind::Number: return number_node(value->as_number());
        case Kind::String: return YamlNode::of_string(std::string(value->text()));
        case Kind::BinaryString: return YamlNode::of_string(text_of_bytes(value->text()));
        case Kind::Array:
        case Kind::ReadOnlyArray:
            if (depth >= kMaxYamlDepth)
                return recursion_limit();
            return sequence_of(array_items(*value), depth + 1);
        case Kind::Set:
        case Kind::Bag:
            if (depth >= kMaxYamlDepth)
                return recursion_limit();
            // Sorting by text gives equal sets the same output whatever order their items are
            // stored in.
            return sequence_of(in_text_order(array_items(*value)), depth + 1);
        case Kind::Dict:
        case Kind::ReadOnlyDict:
            if (depth >= kMaxYamlDepth)
                return recursion_limit();
            return mapping_of_dict(dict_buffer(*value), depth + 1);
        case Kind::PairList:
            if (depth >= kMaxYamlDepth)
                return recursion_limit();
            return mapping_of_pairs(pair_list_items(*value), depth + 1);
        default: return YamlNode::of_string(value->render());
        }
    }

private:
    // Each text is rendered once, before the sort, not in every comparison. Order is by bytes, so
    // "10" comes before "9"; items with equal texts keep their stored order. The result points
    // into `items`, which must outlive it.
    static std::vector<const Value*> in_text_order(std::span<const Value> items) {
        std::vector<std::pair<std::string, const Value*>> keyed;
        keyed.reserve(items.size());
        for (const Value& item : items)
            keyed.emplace_back(item.render(), &item);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<const Value*> ordered;
        ordered.reserve(keyed.size());
        for (const auto& entry : keyed)
            ordered.push_back(entry.second);
        return ordered;
    }

    // These two overloads let sequence_of take both a span of values and the pointers from
    // in_text_order.
    static const Value& deref(const Value& value) { return value; }
    static const Value& deref(const Value* value) { return *value; }

    template <typename Items>
    Result<YamlNode> sequence_of(const Items& items, int depth) {
        YamlNode node = YamlNode::sequence();
        node.children.reserve(items.size());
        for (const auto& item : items)
            node.children.push_back(TRY(node_of(deref(item), depth)));
        return node;
    }

    // Children alternate key, value, the layout that the writer and yaml_to_value step through in
    // twos. The lookup needs no end check, as the keys come from this same dict.
    Result<YamlNode> mapping_of_dict(const DictBuffer& dict, int depth) {
        YamlNode node = YamlNode::mapping();
        auto keys = sorted_keys(dict);
        node.children.reserve(keys->size() * 2);
        for (const KeyText& key : *keys) {
            node.children.push_back(YamlNode::of_string(key.str()));
            node.children.push_back(TRY(node_of(dict.entries.find(key)->second, depth)));
        }
        return node;
    }

    // The first value of each key, keys in byte order.
    Result<YamlNode> mapping_of_pairs(const std::vector<std::pair<std::string, Value>>& pairs,
                                      int depth) {
        // Both containers refer into `pairs`, so no key is copied until its node is made.
        std::vector<const std::pair<std::string, Value>*> firsts;
        absl::flat_hash_set<std::string_view> seen;
        // Insertion succeeds only for a key not seen before: a=1, b=2, a=3 keeps a=1 and b=2. The
        // keys left are distinct, so the sort below need not be stable.
        for (const auto& pair : pairs)
            if (seen.insert(pair.first).second)
                firsts.push_back(&pair);
        std::sort(firsts.begin(), firsts.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        YamlNode node = YamlNode::mapping();
        node.children.reserve(firsts.size() * 2);
        for (const auto* pair : firsts) {
            node.children.push_back(YamlNode::of_string(pair->first));
            node.children.push_back(TRY(node_of(pair->second, depth)));
        }
        return node;
    }
};

// A nested array or table is held in a shared cell, as a literal's
// elements are.
Value stored_element(Value value) {
    if (value.is(Kind::Array) || value.is(Kind::Dict))
        return make_cell(std::move(value));
    return value;
}

} // namespace

Result<YamlNode> value_to_yaml(const Value& value) {
    return NodeBuilder().node_of(value, 0);
}

Value yaml_to_value(const YamlNode& node) {
    switch (node.type) {
    case YamlNode::Type::Null: return Value();
    case YamlNode::Type::Boolean: return Value::boolean(node.boolean);
    // Numbers are doubles, so integers beyond 2^53 may round: 9007199254740993 becomes
    // 9007199254740992.
    case YamlNode::Type::Integer: return Value::number(static_cast<double>(node.integer));
    case YamlNode::Type::Unsigned: return Value::number(static_cast<double>(node.unsigned_integer));
    case YamlNode::Type::Float: return Value::number(node.number);
    case YamlNode::Type::String: return Value::string(node.text);
    case YamlNode::Type::Sequence: {
        std::vector<Value> items;
        items.reserve(node.children.size());
        for (const YamlNode& child : node.children)
            items.push_back(stored_element(yaml_to_value(child)));
        return make_array(Kind::Array, std::move(items));
    }
    case YamlNode::Type::Mapping: {
        auto* buffer = new DictBuffer();
        Value dict = make_dict(Kind::Dict, buffer);
        buffer->entries.reserve(node.children.size() / 2);
        for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
            const YamlNode& key = node.children[i];
            std::string key_text =
                key.type == YamlNode::Type::String ? key.text : yaml_to_value(key).render();
            // A later pair replaces the value of an earlier one with the same key text, even when
            // one key node was a string and the other was not.
            buffer->entries.insert_or_assign(std::move(key_text),
                                             stored_element(yaml_to_value(node.children[i + 1])));
        }
        return dict;
    }
    }
    return Value();
}

Result<std::string> encode_yaml(const Value& value, bool pretty) {
    std::string text = write_yaml_document(TRY(value_to_yaml(value)));
    // Cutting the line feed can't change a string: the writer double-quotes a closing string that
    // ends in one, instead of using a literal block.
    if (!pretty && !text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

Result<Value> decode_yaml(std::string_view text) {
    return yaml_to_value(TRY(read_yaml_document(text)));
}

} // namespace tevo::stdlib::yaml
