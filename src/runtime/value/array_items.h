#pragma once

// The elements of an Array, a read-only Array, a Set or a Bag: values side
// by side in a block of their own. A value is its sixteen bytes and nothing
// points into one, so a value moves as those bytes: a full block grows in
// place where the memory after it is free (and is moved whole otherwise)
// instead of being copied value by value into a new block, and a large
// block grows by moving its pages, never its bytes (value_blocks.h).

#include "runtime/value/value.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace tevo {

class ArrayItems {
public:
    using value_type = Value;
    using iterator = Value*;
    using const_iterator = const Value*;

    ArrayItems() = default;
    ArrayItems(std::vector<Value>&& values);
    ArrayItems(std::initializer_list<Value> values) : ArrayItems(std::span(values)) {}
    explicit ArrayItems(std::span<const Value> values);
    template <std::input_iterator Iterator>
    ArrayItems(Iterator first, Iterator last) {
        if constexpr (std::sized_sentinel_for<Iterator, Iterator>)
            reserve(static_cast<size_t>(last - first));
        for (; first != last; ++first)
            push_back(*first);
    }
    ArrayItems(const ArrayItems& other) : ArrayItems(std::span<const Value>(other)) {}
    ArrayItems(ArrayItems&& other) noexcept
        : m_values(std::exchange(other.m_values, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    ArrayItems& operator=(const ArrayItems& other);
    ArrayItems& operator=(ArrayItems&& other) noexcept;
    // Most items handed on are moved from, and have nothing to let go.
    ~ArrayItems() {
        if (m_values)
            release();
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity; }
    Value* data() { return m_values; }
    const Value* data() const { return m_values; }
    iterator begin() { return m_values; }
    iterator end() { return m_values + m_size; }
    const_iterator begin() const { return m_values; }
    const_iterator end() const { return m_values + m_size; }
    Value& operator[](size_t position) { return m_values[position]; }
    const Value& operator[](size_t position) const { return m_values[position]; }
    Value& front() { return m_values[0]; }
    const Value& front() const { return m_values[0]; }
    Value& back() { return m_values[m_size - 1]; }
    const Value& back() const { return m_values[m_size - 1]; }
    // A copy for code that keeps values in a vector of its own.
    std::vector<Value> to_vector() const { return {begin(), end()}; }

    // Room for `count` values in all, so that adding up to that many
    // moves nothing.
    void reserve(size_t count) {
        if (count > m_capacity)
            grow_to(count);
    }
    void push_back(Value value) {
        if (m_size == m_capacity) [[unlikely]]
            grow_to(next_capacity(m_size + 1));
        new (m_values + m_size) Value(std::move(value));
        ++m_size;
    }
    void pop_back() { m_values[--m_size].~Value(); }
    // Null values added, or the values past `count` dropped.
    void resize(size_t count);
    void clear() { shrink_to(0); }

    // The values of [first, last), which lie in another container, put
    // before `position`; their first's position.
    template <std::input_iterator Iterator>
    requires std::sized_sentinel_for<Iterator, Iterator>
        iterator insert(const_iterator position, Iterator first, Iterator last) {
        size_t at = offset(position);
        size_t count = static_cast<size_t>(last - first);
        open_gap(at, count);
        for (Value* slot = m_values + at; first != last; ++first, ++slot)
            new (slot) Value(*first);
        return m_values + at;
    }
    iterator insert(const_iterator position, Value value);
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last);

private:
    size_t offset(const_iterator position) const {
        return static_cast<size_t>(position - m_values);
    }
    // At least `count`: twice the present capacity, so that a run of
    // additions moves each value a bounded number of times.
    size_t next_capacity(size_t count) const { return std::max(count, 2 * m_capacity); }
    void grow_to(size_t capacity);
    void shrink_to(size_t count);
    // The values dropped and the block let go.
    void release();
    // Makes room for `count` values at `at`, moving those from there on up;
    // the room is raw memory for the caller to construct in.
    void open_gap(size_t at, size_t count);

    Value* m_values = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Drops the values `unwanted` holds to; how many.
template <typename Predicate>
size_t erase_if(ArrayItems& items, Predicate unwanted) {
    auto kept_end = std::remove_if(items.begin(), items.end(), unwanted);
    size_t count = static_cast<size_t>(items.end() - kept_end);
    items.erase(kept_end, items.end());
    return count;
}

} // namespace tevo
