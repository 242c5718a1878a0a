#pragma once

// The decimal a BigNum's state text stands for, remembered per
// interpreter by the identity of the text's immutable record, so that
// reading a result back costs nothing. Every BigNum made here puts its
// value in; any long text read is put in too. An entry holds its text, so
// the record stays alive and unchanged (a shared text is never appended
// to in place) and no other text can take its address.

#include "runtime/stdlib/bignum/decimal.h"
#include "runtime/value/value.h"

#include <array>
#include <memory>

namespace tevo {
class Runtime;
}

namespace tevo::stdlib::bignum {

using SharedDecimal = std::shared_ptr<const Decimal>;

class ParsedValues {
public:
    // Only texts too long to be held inline have a record to go by.
    static bool keeps(const Value& text) {
        return text.is_string() && text.text().size() > Value::kInlineTextLimit;
    }

    SharedDecimal find(const Value& text) const {
        const Entry& entry = m_entries[slot(text)];
        return entry.text.record() == text.record() ? entry.value : nullptr;
    }

    void remember(const Value& text, SharedDecimal value) {
        Entry& entry = m_entries[slot(text)];
        entry.text = text;
        entry.value = std::move(value);
    }

private:
    struct Entry {
        Value text;
        SharedDecimal value;
    };

    static size_t slot(const Value& text) {
        auto address = reinterpret_cast<uintptr_t>(text.record());
        return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 58);
    }

    std::array<Entry, 64> m_entries;
};

// The interpreter's cache, made at first use.
ParsedValues& parsed_values(Runtime& runtime);

} // namespace tevo::stdlib::bignum
