#pragma once

// The collection method a call site met last, per runtime, in the shape of
// the object model's method cache of call sites: a small table indexed by
// the site and checked by the receiver's kind and the method name. The
// method tables never change, so a hit is what a lookup would find.

#include "common/result.h"
#include "common/symbol.h"
#include "runtime/value/value.h"

#include <array>
#include <cstdint>

namespace tevo::collection {

// Declared here, not through method_table.h, so that the evaluator's handle,
// which holds this cache, does not carry the collections' method tables.
struct MethodCall;
using MethodFunction = Result<Value> (*)(MethodCall&);

// The method of a changeable collection kind (Array, Set, Bag, Dict,
// PairList, Pair) by name; null for any other kind or a name the kind's
// table lacks.
MethodFunction find_method(Kind kind, std::string_view name);

class MethodSiteCache {
public:
    struct Entry {
        Symbol name;
        Kind kind = Kind::Null;
        // What the name tells (common.h), asked once per site.
        bool mutating = false;
        MethodFunction method = nullptr;
    };

    const Entry* find(const void* site, Kind kind, Symbol name) const {
        const Entry& entry = m_entries[slot(site)];
        return entry.kind == kind && entry.name == name && entry.method ? &entry : nullptr;
    }
    // The entry for the method now looked up, or null when the kind has
    // no method of that name (the site keeps what it had).
    const Entry* remember(const void* site, Kind kind, Symbol name);

private:
    static constexpr size_t kEntries = 256;
    static size_t slot(const void* site) {
        return (reinterpret_cast<uintptr_t>(site) >> 4) & (kEntries - 1);
    }
    std::array<Entry, kEntries> m_entries{};
};

} // namespace tevo::collection
