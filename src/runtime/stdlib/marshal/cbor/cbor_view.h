#pragma once

// Marshal CBOR read where it lies. `checked_whole_item` runs the whole-item
// check over a byte string, text strings' UTF-8 included, and gives a view
// of its item; views of the items inside are had from it. A view copies
// nothing and checks nothing: every head it reads is known to be well
// formed and within the bytes, which must outlive it.

#include "common/result.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tevo::stdlib::marshal::cbor {

class ArrayView;

class ItemView {
public:
    using Type = CborValue::Type;

    Type type() const;
    bool is(Type type) const { return this->type() == type; }

    bool as_bool() const { return byte(m_offset) == 0xF5; }
    Int128 as_integer() const;
    double as_float() const;
    // The payload of a text or a byte string.
    std::string_view as_text() const;
    std::string_view as_bytes() const { return as_text(); }
    ArrayView as_array() const;
    ItemView tag_content() const { return ItemView(m_data, head().next); }

    // The offset just behind the item, everything in it included.
    size_t end() const;

private:
    friend class ArrayView;
    friend class IndexedArray;
    friend Result<ItemView> checked_whole_item(std::string_view data);

    struct Head {
        uint8_t major;
        uint8_t info;
        uint64_t argument;
        size_t next;
    };

    ItemView(std::string_view data, size_t offset) : m_data(data), m_offset(offset) {}
    uint8_t byte(size_t at) const { return static_cast<uint8_t>(m_data[at]); }
    Head head() const;

    std::string_view m_data;
    size_t m_offset;
};

// The elements of an array (or, for a map, its keys and values in turn).
class ArrayView {
public:
    class Iterator {
    public:
        ItemView operator*() const { return ItemView(m_data, m_offset); }
        Iterator& operator++() {
            m_offset = ItemView(m_data, m_offset).end();
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        friend class ArrayView;
        Iterator(std::string_view data, size_t offset, uint64_t index)
            : m_data(data), m_offset(offset), m_index(index) {}
        std::string_view m_data;
        size_t m_offset;
        uint64_t m_index;
    };

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    Iterator begin() const { return Iterator(m_data, m_first, 0); }
    Iterator end() const { return Iterator(m_data, m_first, m_count); }
    // Walks the elements before it: for short arrays; see IndexedArray.
    ItemView operator[](size_t index) const;

private:
    friend class ItemView;
    friend class IndexedArray;
    ArrayView(std::string_view data, size_t first, uint64_t count)
        : m_data(data), m_first(first), m_count(count) {}

    std::string_view m_data;
    size_t m_first;
    uint64_t m_count;
};

// An array whose elements are reached by index at once: one offset each,
// found in one walk.
class IndexedArray {
public:
    explicit IndexedArray(const ArrayView& array);
    size_t size() const { return m_offsets.size(); }
    ItemView operator[](size_t index) const { return ItemView(m_data, m_offsets[index]); }
    // The item that follows the array's last element in the bytes: one
    // more element of the array's own container.
    ItemView item_after() const { return ItemView(m_data, m_end); }

private:
    std::string_view m_data;
    std::vector<size_t> m_offsets;
    size_t m_end = 0;
};

// The whole-item check of `data`, then the first text string that is not
// UTF-8 refused ("decode failed: ..."): the same refusals, in the same
// order, as decoding the item whole.
Result<ItemView> checked_whole_item(std::string_view data);

// Read for nearly every item a load looks at: this and the readers over it
// are always written in place.
[[gnu::always_inline]] inline ItemView::Head ItemView::head() const {
    uint8_t initial = byte(m_offset);
    Head head{static_cast<uint8_t>(initial >> 5), static_cast<uint8_t>(initial & 0x1F), 0,
              m_offset + 1};
    if (head.info < 24 || head.major == major::simple) {
        head.argument = head.info;
        return head;
    }
    size_t width = size_t{1} << (head.info - 24);
    head.argument = read_big_endian(m_data, head.next, width);
    head.next += width;
    return head;
}

inline ItemView::Type ItemView::type() const {
    uint8_t initial = byte(m_offset);
    switch (initial >> 5) {
    case major::unsigned_integer:
    case major::negative_integer: return Type::Integer;
    case major::bytes: return Type::Bytes;
    case major::text: return Type::Text;
    case major::array: return Type::Array;
    case major::map: return Type::Map;
    case major::tag: return Type::Tag;
    default: break;
    }
    switch (static_cast<char>(initial)) {
    case kFalse:
    case kTrue: return Type::Bool;
    case kNull: return Type::Null;
    default: return Type::Float;
    }
}

[[gnu::always_inline]] inline Int128 ItemView::as_integer() const {
    Head head = this->head();
    if (head.major == major::unsigned_integer)
        return static_cast<Int128>(head.argument);
    return -1 - static_cast<Int128>(head.argument);
}

inline double ItemView::as_float() const {
    uint64_t bits = read_big_endian(m_data, m_offset + 1, 8);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

[[gnu::always_inline]] inline std::string_view ItemView::as_text() const {
    Head head = this->head();
    return std::string_view(m_data.data() + head.next, head.argument);
}

[[gnu::always_inline]] inline ArrayView ItemView::as_array() const {
    Head head = this->head();
    return ArrayView(m_data, head.next,
                     head.major == major::map ? 2 * head.argument : head.argument);
}

// Walks the items still owed instead of recursing: checked bytes nest
// within bounds, but a walk needs no depth at all.
inline size_t ItemView::end() const {
    size_t offset = m_offset;
    uint64_t owed = 1;
    while (owed > 0) {
        --owed;
        Head head = ItemView(m_data, offset).head();
        switch (head.major) {
        case major::bytes:
        case major::text: offset = head.next + head.argument; break;
        case major::array: owed += head.argument, offset = head.next; break;
        case major::map: owed += 2 * head.argument, offset = head.next; break;
        case major::tag: owed += 1, offset = head.next; break;
        case major::simple:
            offset = static_cast<char>(byte(offset)) == kFloat64 ? offset + 9 : head.next;
            break;
        default: offset = head.next; break;
        }
    }
    return offset;
}

inline ItemView ArrayView::operator[](size_t index) const {
    auto item = begin();
    for (size_t i = 0; i < index; ++i)
        ++item;
    return *item;
}

} // namespace tevo::stdlib::marshal::cbor
