#pragma once

// The decimal a BigNum's state text stands for, remembered for the
// length of a run by the identity of the text's immutable record, so that
// reading a result back costs nothing. Every BigNum made here puts its
// value in; any long text read is put in too. An entry holds its text, so
// the record stays alive and unchanged (a shared text is never appended
// to in place) and no other text can take its address. What the entries
// hold back from release is bounded: past a budget of text they are let
// go together.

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
    // Let go when a new run starts.
    static constexpr bool kPerRun = true;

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
        m_bytes -= entry.bytes;
        size_t bytes = text.text().size();
        if (m_bytes + bytes > kBudgetBytes) {
            m_entries = {};
            m_bytes = 0;
        }
        entry.text = text;
        entry.value = std::move(value);
        entry.bytes = bytes;
        m_bytes += bytes;
    }

private:
    static constexpr size_t kBudgetBytes = 64 << 20;

    struct Entry {
        Value text;
        SharedDecimal value;
        size_t bytes = 0;
    };

    static size_t slot(const Value& text) {
        auto address = reinterpret_cast<uintptr_t>(text.record());
        return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 58);
    }

    std::array<Entry, 64> m_entries;
    size_t m_bytes = 0;
};

// The run's cache, made at first use.
ParsedValues& parsed_values(Runtime& runtime);

} // namespace tevo::stdlib::bignum
