#pragma once

// The key of a Dict entry: its text kept as a String value keeps it, in
// sixteen bytes. A key of up to Value::kInlineTextLimit bytes lies in the
// key itself; a longer one is a reference-counted record, shared with the
// String it was made from and with every copy of the key, so that records
// with the same keys, and copies of a Dict, do not copy texts.

#include "runtime/value/value.h"

#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tevo {

class KeyText {
public:
    KeyText() : m_text(Value::string(std::string_view())) {}
    explicit KeyText(std::string_view text) : m_text(Value::string(text)) {}
    explicit KeyText(const char* text) : KeyText(std::string_view(text)) {}
    explicit KeyText(const std::string& text) : KeyText(std::string_view(text)) {}
    explicit KeyText(std::string&& text) : m_text(Value::string(std::move(text))) {}
    // The text of a String or BinaryString value, shared with it.
    static KeyText of(const Value& text) {
        KeyText key;
        key.m_text = text.is_string() ? text : Value::string(text.text());
        return key;
    }

    std::string_view view() const { return m_text.text(); }
    operator std::string_view() const { return view(); }
    const char* data() const { return view().data(); }
    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    std::string str() const { return std::string(view()); }
    // The key as a String value, sharing its text.
    const Value& as_value() const { return m_text; }

    // Whether two keys are one text for certain, from their sixteen bytes
    // alone: the same short text, or one shared record. False settles
    // nothing.
    bool same_bytes(const KeyText& other) const {
        uint64_t mine[2];
        uint64_t theirs[2];
        std::memcpy(mine, static_cast<const void*>(&m_text), sizeof(mine));
        std::memcpy(theirs, static_cast<const void*>(&other.m_text), sizeof(theirs));
        return ((mine[0] ^ theirs[0]) | (mine[1] ^ theirs[1])) == 0;
    }

    friend bool operator==(const KeyText& left, const KeyText& right) {
        return left.view() == right.view();
    }
    friend bool operator==(const KeyText& left, std::string_view right) {
        return left.view() == right;
    }
    friend std::strong_ordering operator<=>(const KeyText& left, const KeyText& right) {
        return left.view() <=> right.view();
    }
    friend std::strong_ordering operator<=>(const KeyText& left, std::string_view right) {
        return left.view() <=> right;
    }

    template <typename H>
    friend H AbslHashValue(H h, const KeyText& key) {
        return H::combine(std::move(h), key.view());
    }

private:
    Value m_text;
};

static_assert(sizeof(KeyText) == 16);

} // namespace tevo
