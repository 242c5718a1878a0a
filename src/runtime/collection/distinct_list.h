#pragma once

// Distinct elements in first-seen order, answering "is a strictly equal
// element present?" by scanning while small and through a hash index once
// it grows. Made for the length of one operation: the elements must not
// change while it lives (shared cells among them are looked up by their
// content at the time they are indexed).

#include "runtime/collection/common.h"
#include "runtime/value/equality.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <vector>

namespace tevo::collection {

// Below this many elements a scan is cheaper than building a hash index.
inline constexpr size_t kLinearLimit = 16;

class DistinctList {
public:
    DistinctList() = default;
    // Takes a list known to hold no two strictly equal elements.
    static DistinctList of_distinct(std::vector<Value> items) {
        DistinctList list;
        list.m_items = std::move(items);
        return list;
    }

    // Lookups call strict_eq with the listed element first.
    bool contains(const Value& value) {
        if (!m_indexed && m_items.size() < kLinearLimit) {
            for (const Value& item : m_items)
                if (item.strict_eq(value))
                    return true;
            return false;
        }
        if (!m_indexed)
            build_index();
        auto head = m_heads.find(strict_hash(value));
        if (head == m_heads.end())
            return false;
        for (uint32_t link = head->second; link != 0; link = m_next[link - 1])
            if (m_items[link - 1].strict_eq(value))
                return true;
        return false;
    }

    // Appends unless a strictly equal element is already present; answers
    // whether it appended.
    bool add(Value value) {
        if (contains(value))
            return false;
        m_items.push_back(std::move(value));
        if (m_indexed)
            index(m_items.size() - 1);
        return true;
    }

    size_t size() const { return m_items.size(); }
    const std::vector<Value>& items() const { return m_items; }
    std::vector<Value> release() { return std::move(m_items); }

private:
    void build_index() {
        m_indexed = true;
        m_heads.reserve(m_items.size());
        m_next.reserve(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i)
            index(i);
    }
    void index(size_t i) {
        uint32_t& head = m_heads[strict_hash(m_items[i])];
        m_next.push_back(head);
        head = static_cast<uint32_t>(i + 1);
    }

    std::vector<Value> m_items;
    bool m_indexed = false;
    // Hash to 1 + the newest element with that hash; m_next chains each
    // element to 1 + the previous one with the same hash (0 ends a chain).
    absl::flat_hash_map<uint64_t, uint32_t> m_heads;
    std::vector<uint32_t> m_next;
};

} // namespace tevo::collection
