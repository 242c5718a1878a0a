/*
 * Holds one CBOR item in a std::variant whose index doubles as the public Type. Values are made
 * through the named factories and read by asking type() first and then calling the matching
 * accessor; std::get throws std::bad_variant_access when the two do not match. The decoder builds
 * such trees and the encoder walks them.
 */
#pragma once

// One item of marshal CBOR in memory. A value owns its whole tree: copies
// are deep, and nothing is shared between or within trees.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tevo::stdlib::marshal::cbor {

using Int128 = __int128;
using UInt128 = unsigned __int128;

class CborValue {
public:
    struct Null {};
    // Text and Bytes wrap the same string type in two distinct types, so that the variant can tell
    // them apart.
    struct Text {
        std::string text;
    };
    struct Bytes {
        std::string bytes;
    };
    using Array = std::vector<CborValue>;
    using Map = std::vector<std::pair<CborValue, CborValue>>;
    struct Tag {
        Tag(uint64_t number, CborValue content);
        Tag(const Tag& other);
        Tag& operator=(const Tag& other);
        Tag(Tag&&) noexcept = default;
        Tag& operator=(Tag&&) noexcept = default;
        ~Tag();
        uint64_t number;
        // Null only after a move; copying, comparing and encoding dereference it unchecked, so a
        // moved-from tag may only be assigned to or destroyed.
        std::unique_ptr<CborValue> content;
    };

    // The variants in their fixed order.
    enum class Type : uint8_t { Null, Bool, Integer, Float, Text, Bytes, Array, Map, Tag };

    // Null is the variant's first alternative, so a default-made value is CBOR null.
    CborValue() = default;
    static CborValue boolean(bool value) { return CborValue(value); }
    // Accepts the full 128-bit range; encode_item refuses what does not fit a 64-bit head.
    static CborValue integer(Int128 value) { return CborValue(value); }
    static CborValue number(double value) { return CborValue(value); }
    static CborValue text(std::string value) { return CborValue(Text{std::move(value)}); }
    static CborValue bytes(std::string value) { return CborValue(Bytes{std::move(value)}); }
    static CborValue array(Array items = {}) { return CborValue(std::move(items)); }
    static CborValue map(Map pairs = {}) { return CborValue(std::move(pairs)); }
    static CborValue tag(uint64_t number, CborValue content) {
        return CborValue(Tag(number, std::move(content)));
    }

    // Holds only while Item lists its alternatives in the order of Type: an Int128 has index 2,
    // which is Type::Integer.
    Type type() const { return static_cast<Type>(m_item.index()); }
    bool is(Type type) const { return this->type() == type; }

    bool as_bool() const { return std::get<bool>(m_item); }
    Int128 as_integer() const { return std::get<Int128>(m_item); }
    double as_float() const { return std::get<double>(m_item); }
    const std::string& as_text() const { return std::get<Text>(m_item).text; }
    const std::string& as_bytes() const { return std::get<Bytes>(m_item).bytes; }
    const Array& as_array() const { return std::get<Array>(m_item); }
    Array& as_array() { return std::get<Array>(m_item); }
    const Map& as_map() const { return std::get<Map>(m_item); }
    Map& as_map() { return std::get<Map>(m_item); }
    const Tag& as_tag() const { return std::get<Tag>(m_item); }

    // The same variant and equal contents: floats compare as numbers
    // (0.0 equals -0.0, NaN equals nothing), maps pair by pair in order.
    friend bool operator==(const CborValue& left, const CborValue& right);

private:
    using Item = std::variant<Null, bool, Int128, double, Text, Bytes, Array, Map, Tag>;
    // Without the constraint, a non-const CborValue would bind here ahead of the copy constructor.
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, CborValue>) explicit CborValue(T&& item)
        : m_item(std::forward<T>(item)) {}

    Item m_item;
};

} // namespace tevo::stdlib::marshal::cbor
