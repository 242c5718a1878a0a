#pragma once

// The YAML node tree between values and YAML text: scalars already
// resolved to their types (tags and the core schema decided them),
// sequences, and mappings with unique keys in text order. Anchors and
// aliases are gone by the time a tree exists: each alias is a copy.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::yaml {

// How deeply sequences and mappings may nest, in text read and in values
// written.
inline constexpr int kMaxYamlDepth = 128;

struct YamlNode {
    enum class Type : uint8_t {
        Null,
        Boolean,
        Integer,
        Unsigned,
        Float,
        String,
        Sequence,
        Mapping
    };

    Type type = Type::Null;
    union {
        bool boolean;
        int64_t integer;           // Integer: every integer of the signed 64-bit range
        uint64_t unsigned_integer; // Unsigned: those above it
        double number;             // Float
    };
    std::string text; // String
    // A sequence's items; a mapping's keys and values, alternating.
    std::vector<YamlNode> children;

    YamlNode() : integer(0) {}
    static YamlNode null() { return YamlNode(); }
    static YamlNode of_boolean(bool value) {
        YamlNode node(Type::Boolean);
        node.boolean = value;
        return node;
    }
    static YamlNode of_integer(int64_t value) {
        YamlNode node(Type::Integer);
        node.integer = value;
        return node;
    }
    static YamlNode of_unsigned(uint64_t value) {
        YamlNode node(Type::Unsigned);
        node.unsigned_integer = value;
        return node;
    }
    static YamlNode of_float(double value) {
        YamlNode node(Type::Float);
        node.number = value;
        return node;
    }
    static YamlNode of_string(std::string value) {
        YamlNode node(Type::String);
        node.text = std::move(value);
        return node;
    }
    static YamlNode sequence() { return YamlNode(Type::Sequence); }
    static YamlNode mapping() { return YamlNode(Type::Mapping); }

    bool is_collection() const { return type == Type::Sequence || type == Type::Mapping; }

private:
    explicit YamlNode(Type t) : type(t), integer(0) {}
};

// Nodes equal as YAML keys: same type and value (NaN equals NaN), or
// collections of equal nodes in the same order.
bool same_node(const YamlNode& left, const YamlNode& right);

} // namespace tevo::stdlib::yaml
