#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tevo {

// An interned text. Equal texts share one Symbol, so equality is a pointer
// compare; symbols live for the life of the process and may be used from
// any thread. A default-constructed Symbol is "absent".
class Symbol {
public:
    struct Data {
        std::string text;
        uint32_t id; // dense, in order of first interning
    };

    Symbol() = default;
    static Symbol intern(std::string_view text);
    // The symbol of a text that has been interned, absent otherwise; for
    // lookups by texts that scripts make up, which must not grow the
    // interner.
    static Symbol find(std::string_view text);

    bool is_absent() const { return m_data == nullptr; }
    explicit operator bool() const { return m_data != nullptr; }
    const std::string& str() const { return m_data->text; }
    std::string_view view() const {
        return m_data ? std::string_view(m_data->text) : std::string_view();
    }
    uint32_t id() const { return m_data->id; }

    bool operator==(const Symbol&) const = default;
    bool operator==(std::string_view text) const { return m_data && m_data->text == text; }

    template <typename H>
    friend H AbslHashValue(H h, Symbol symbol) {
        return H::combine(std::move(h), symbol.m_data);
    }

private:
    explicit Symbol(const Data* data) : m_data(data) {}
    const Data* m_data = nullptr;
};

} // namespace tevo

template <>
struct std::hash<tevo::Symbol> {
    size_t operator()(tevo::Symbol symbol) const noexcept {
        return std::hash<const void*>()(symbol.is_absent() ? nullptr : &symbol.str());
    }
};
