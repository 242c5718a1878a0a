#pragma once

// Rebuilding the object table of a load: one placeholder per entry first
// (so references may point forwards, backwards or at the entry itself),
// then every placeholder completed in place from its payload, bound
// methods last. Pairs, collections and bound methods live in shared cells
// whose content is replaced; objects are completed in place; functions,
// classes and traits are the code table's values.

#include "common/result.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/marshal/envelope.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::marshal {

using Placeholders = std::vector<Value>;

// Names the item a check looks at, for its messages ("Array object payload
// 3 item"); the text is made only when a check fails.
class Context {
public:
    explicit Context(std::string_view fixed) : m_head(fixed) {}
    Context(std::string_view head, uint64_t id, std::string_view tail = {},
            std::optional<std::string_view> quoted = std::nullopt)
        : m_head(head), m_id(id), m_tail(tail), m_quoted(quoted) {}

    // The value inside a weak record at this position.
    Context weak_value() const {
        Context inner = *this;
        inner.m_weak_value = true;
        return inner;
    }
    std::string text() const;

private:
    std::string_view m_head;
    std::optional<uint64_t> m_id;
    std::string_view m_tail;
    std::optional<std::string_view> m_quoted;
    bool m_weak_value = false;
};

// One value position: an inline scalar, a reference [0, id] (the
// placeholder itself) or, where allowed, a weak record [1, value].
Result<Value> decode_value(const CborValue& item, const Placeholders& placeholders, bool weak_allowed,
                           const Context& context);

Result<Placeholders> create_object_placeholders(Runtime& runtime, const CborValue::Array& table,
                                                const std::vector<Value>& code_values);
Result<void> fill_object_placeholders(Runtime& runtime, const CborValue::Array& table,
                                      const Placeholders& placeholders);

// Which entries the root reaches through references other than weak
// records, by id, for a table whose entries have been filled.
std::vector<bool> strongly_reachable(const CborValue& root, const CborValue::Array& table);

// The kind of an object-table entry, its shape and kind checked.
Result<ObjectKind> entry_kind(const CborValue& entry, size_t id);

} // namespace tevo::stdlib::marshal
