#pragma once

// The name of an object's field. A name that code mentions (or that was
// interned for any other reason) is its Symbol; a name a script computes at
// run time that nothing has interned is kept as text by the field itself,
// so that endless computed names go with their objects instead of growing
// the process-wide interner. Two names are equal when their texts are; two
// symbols compare as pointers.

#include "common/symbol.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevo {

class FieldName {
public:
    FieldName() = default;
    FieldName(Symbol symbol) : m_bits(std::bit_cast<uintptr_t>(symbol)) {}
    // The name of a field a script computes: its symbol when interned,
    // otherwise its own text.
    static FieldName computed(std::string_view text) {
        if (Symbol symbol = Symbol::find(text))
            return FieldName(symbol);
        FieldName name;
        name.m_bits = reinterpret_cast<uintptr_t>(new std::string(text)) | kTextTag;
        return name;
    }

    FieldName(const FieldName& other) : m_bits(other.m_bits) {
        if (other.is_text())
            m_bits = reinterpret_cast<uintptr_t>(new std::string(*other.text())) | kTextTag;
    }
    FieldName(FieldName&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    FieldName& operator=(FieldName other) noexcept {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    ~FieldName() {
        if (is_text())
            delete text();
    }

    explicit operator bool() const { return m_bits != 0; }
    // Whether the name is kept as text (computed, never interned).
    bool is_text() const { return (m_bits & kTextTag) != 0; }
    // The symbol, when the name is one (or has been interned since).
    Symbol symbol() const {
        return is_text() ? Symbol::find(*text()) : std::bit_cast<Symbol>(m_bits);
    }
    const std::string& str() const {
        return is_text() ? *text() : std::bit_cast<Symbol>(m_bits).str();
    }
    std::string_view view() const { return m_bits ? std::string_view(str()) : std::string_view(); }

    bool operator==(Symbol symbol) const {
        if (!is_text())
            return m_bits == std::bit_cast<uintptr_t>(symbol);
        return symbol && *text() == symbol.view();
    }
    bool operator==(std::string_view other) const { return m_bits && view() == other; }
    bool operator==(const FieldName& other) const {
        if (!is_text() && !other.is_text())
            return m_bits == other.m_bits;
        return view() == other.view();
    }

    template <typename H>
    friend H AbslHashValue(H h, const FieldName& name) {
        return H::combine(std::move(h), name.view());
    }

private:
    static constexpr uintptr_t kTextTag = 1;
    std::string* text() const { return reinterpret_cast<std::string*>(m_bits & ~kTextTag); }

    uintptr_t m_bits = 0;
};

static_assert(sizeof(Symbol) == sizeof(uintptr_t));

} // namespace tevo
