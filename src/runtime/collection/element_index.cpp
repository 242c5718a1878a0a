/*
 * Finds an element of a buffer by strict equality and appends elements without losing what earlier
 * lookups have built. A lookup in a small buffer scans it; the first one at kLinearLimit elements
 * or more hashes the elements into chains of positions and leaves them in the buffer, even though
 * it receives the buffer as const. insert_unique looks up first and appends second, and
 * append_element extends an index that already exists but never builds one.
 */
#include "runtime/collection/element_index.h"

#include "runtime/collection/common.h"
#include "runtime/collection/distinct_list.h"
#include "runtime/value/equality.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <limits>
#include <vector>

namespace tevo::collection {

namespace {

bool is_unsettled(const Value& value) {
    return value.is(Kind::Cell) || is_weak_handle_kind(value.kind());
}

void index_position(ElementIndex& index, std::span<const Value> items, size_t position) {
    auto p = static_cast<uint32_t>(position);
    if (is_unsettled(items[position])) {
        index.unsettled.push_back(p);
        // This entry belongs to no chain; it keeps `next` as long as the list of indexed
        // positions, since link - 1 addresses both arrays.
        index.next.push_back(0);
        return;
    }
    // Links are position + 1, so that 0 can end a chain. If positions 2 and 5 share a hash, the
    // head goes from 0 to 3 to 6, with next[2] = 0 and next[5] = 3, and a lookup visits 5 before
    // 2.
    uint32_t& head = index.heads[strict_hash(items[position])];
    index.next.push_back(head);
    head = p + 1;
}

// Positions are 32-bit; a larger buffer is scanned instead.
bool indexable(size_t size) {
    return size < std::numeric_limits<uint32_t>::max();
}

ElementIndex* index_of(const ArrayBuffer& buffer) {
    if (!buffer.index) {
        if (!indexable(buffer.items.size()))
            return nullptr;
        auto index = std::make_unique<ElementIndex>();
        index->heads.reserve(buffer.items.size());
        index->next.reserve(buffer.items.size());
        for (size_t i = 0; i < buffer.items.size(); ++i)
            index_position(*index, buffer.items, i);
        buffer.index = std::move(index);
    }
    return buffer.index.get();
}

std::optional<size_t> scan(std::span<const Value> items, const Value& candidate) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].strict_eq(candidate))
            return i;
    return std::nullopt;
}

} // namespace

std::optional<size_t> find_element(const ArrayBuffer& buffer, const Value& candidate) {
    if (!buffer.index && buffer.items.size() < kLinearLimit)
        return scan(buffer.items, candidate);
    ElementIndex* index = index_of(buffer);
    if (!index)
        return scan(buffer.items, candidate);
    auto head = index->heads.find(strict_hash(candidate));
    if (head != index->heads.end())
        for (uint32_t link = head->second; link != 0; link = index->next[link - 1])
            if (buffer.items[link - 1].strict_eq(candidate))
                return link - 1;
    // Unsettled elements are in no chain, so a miss above proves nothing about them.
    for (uint32_t position : index->unsettled)
        if (buffer.items[position].strict_eq(candidate))
            return position;
    return std::nullopt;
}

bool insert_unique(Value& set, Value stored) {
    ArrayBuffer& buffer = mutable_array_buffer(set);
    if (find_element(buffer, stored))
        return false;
    append_element(buffer, std::move(stored));
    return true;
}

void append_element(ArrayBuffer& buffer, Value stored) {
    buffer.items.push_back(std::move(stored));
    if (buffer.index) {
        // The element is already in `items` here, as index_position reads it from there.
        if (indexable(buffer.items.size()))
            index_position(*buffer.index, buffer.items, buffer.items.size() - 1);
        else
            buffer.index.reset();
    }
}

} // namespace tevo::collection
