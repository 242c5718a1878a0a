#pragma once

// Rebuilding the object table of a load: one placeholder per entry first
// (so references may point forwards, backwards or at the entry itself),
// then every placeholder completed in place from its payload, bound
// methods last. Pairs, collections and bound methods live in shared cells
// whose content is replaced; objects are completed in place; functions,
// classes and traits are the code table's values.

#include "common/result.h"
#include "runtime/stdlib/marshal/envelope.h"
#include "runtime/stdlib/sdk/code_runtime.h"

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
Result<Value> decode_value(const ItemView& item, const Placeholders& placeholders,
                           bool weak_allowed, const Context& context);

// The object table of a load: its entries where they lie in the bytes,
// the kind of each once checked, and the references [0, id] their
// payloads hold (not those in weak records) once filled.
struct ObjectTable {
    struct Reference {
        uint32_t holder;
        uint32_t target;
    };

    explicit ObjectTable(const ArrayView& items) : entries(items) {}
    size_t size() const { return entries.size(); }
    // The payload of an entry whose shape has been checked.
    ItemView payload(size_t id) const { return entries[id].as_array()[1]; }

    cbor::IndexedArray entries;
    std::vector<ObjectKind> kinds;
    std::vector<Reference> references;
};

// Checks every entry's shape and kind, noting the kinds, and makes the
// placeholders.
Result<Placeholders> create_object_placeholders(CodeRuntime& runtime, ObjectTable& table,
                                                const std::vector<Value>& code_values);
// Fills the placeholders, noting the references.
Result<void> fill_object_placeholders(CodeRuntime& runtime, ObjectTable& table,
                                      const Placeholders& placeholders);

// Which entries the root reaches through references other than weak
// records, by id, for a table whose entries have been filled.
std::vector<bool> strongly_reachable(const ItemView& root, const ObjectTable& table);

} // namespace tevo::stdlib::marshal
