#include "runtime/value/array_items.h"

#include "runtime/value/value_blocks.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tevo {

namespace {

// The bytes of values moved, as they are: where they were is raw memory
// afterwards.
void move_bytes(Value* to, const Value* from, size_t count) {
    std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(Value));
}

} // namespace

ArrayItems::ArrayItems(std::vector<Value>&& values) {
    reserve(values.size());
    std::uninitialized_move(values.begin(), values.end(), m_values);
    m_size = values.size();
    values.clear();
}

ArrayItems::ArrayItems(std::span<const Value> values) {
    reserve(values.size());
    std::uninitialized_copy(values.begin(), values.end(), m_values);
    m_size = values.size();
}

ArrayItems& ArrayItems::operator=(const ArrayItems& other) {
    if (this != &other)
        *this = ArrayItems(other);
    return *this;
}

// The values held before are dropped after the new ones are in place: a
// release can run clean-up that reads the holder of these items.
ArrayItems& ArrayItems::operator=(ArrayItems&& other) noexcept {
    if (this == &other)
        return *this;
    ArrayItems former(std::move(*this));
    m_values = std::exchange(other.m_values, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
}

void ArrayItems::release() {
    std::destroy_n(m_values, m_size);
    value_blocks::release({m_values, m_capacity * sizeof(Value)});
}

void ArrayItems::grow_to(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(Value))
        throw std::bad_alloc();
    value_blocks::Block block =
        value_blocks::grown({m_values, m_capacity * sizeof(Value)}, capacity * sizeof(Value));
    m_values = static_cast<Value*>(block.memory);
    m_capacity = block.bytes / sizeof(Value);
}

void ArrayItems::shrink_to(size_t count) {
    // The size is set first, so that clean-up run by a release sees only
    // the values still held.
    size_t former = m_size;
    m_size = count;
    std::destroy(m_values + count, m_values + former);
}

void ArrayItems::resize(size_t count) {
    if (count <= m_size) {
        shrink_to(count);
        return;
    }
    if (count > m_capacity)
        grow_to(next_capacity(count));
    std::uninitialized_value_construct(m_values + m_size, m_values + count);
    m_size = count;
}

void ArrayItems::open_gap(size_t at, size_t count) {
    if (m_size + count > m_capacity)
        grow_to(next_capacity(m_size + count));
    move_bytes(m_values + at + count, m_values + at, m_size - at);
    m_size += count;
}

ArrayItems::iterator ArrayItems::insert(const_iterator position, Value value) {
    size_t at = offset(position);
    open_gap(at, 1);
    new (m_values + at) Value(std::move(value));
    return m_values + at;
}

ArrayItems::iterator ArrayItems::erase(const_iterator first, const_iterator last) {
    size_t at = offset(first);
    size_t count = static_cast<size_t>(last - first);
    std::destroy_n(m_values + at, count);
    move_bytes(m_values + at, m_values + at + count, m_size - at - count);
    m_size -= count;
    return m_values + at;
}

} // namespace tevo
