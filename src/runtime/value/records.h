#pragma once

// The heap records behind texts, regular expressions, plain composites,
// shared cells, weak boxes and named natives.

#include "common/symbol.h"
#include "runtime/value/array_items.h"
#include "runtime/value/dict_table.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tevo {

struct StringRecord : HeapObject {
    explicit StringRecord(std::string t);
    std::string text;
    size_t character_count;
    bool ascii;
    // False until a DerivedTextRecord has written its text.
    bool written = true;
    // Never appended to in place (see DerivedTextRecord).
    bool derived = false;
};

// A text that stands for another form of a value which its maker keeps
// beside it and goes on reading (a big number's digits): written at its
// first read, since most such values are never read as text, and never
// appended to in place, so that the two forms always agree. Only records
// of texts longer than Value::kInlineTextLimit may be made this way.
struct DerivedTextRecord : StringRecord {
    DerivedTextRecord() : StringRecord(std::string()) {
        written = false;
        derived = true;
    }
    // Makes the text; called once, at the first read.
    virtual std::string write_text() const = 0;
};

struct RegexpRecord : HeapObject {
    RegexpRecord(std::string p, std::string f) : pattern(std::move(p)), flags(std::move(f)) {}
    std::string pattern;
    std::string flags;
};

// A hash index over a Set's elements, kept by collection/element_index.
struct ElementIndex {
    // Hash to 1 + the newest hashed position with that hash; `next` chains
    // each position to 1 + the previous one with the same hash (0 ends).
    absl::flat_hash_map<uint64_t, uint32_t> heads;
    std::vector<uint32_t> next;
    // Positions of elements whose equality can change under the index.
    std::vector<uint32_t> unsettled;
};

// Array, read-only Array, Set and Bag elements.
struct ArrayBuffer : HeapObject {
    ArrayBuffer() = default;
    explicit ArrayBuffer(ArrayItems v) : items(std::move(v)) {}
    ArrayItems items;
    // Built by a Set lookup and kept up to date by the Set operations only;
    // mutable_array_items drops it, since its caller may change anything.
    mutable std::unique_ptr<ElementIndex> index;
};

// Dict and read-only Dict entries: text key to value, in no order.
struct DictBuffer : HeapObject {
    DictTable entries;
    // The keys in byte order, made by the first ordered view and dropped by
    // mutable_dict, so that views of an unchanged Dict do not sort again.
    mutable std::shared_ptr<const std::vector<KeyText>> sorted_keys;
};

struct PairListBuffer : HeapObject {
    std::vector<std::pair<std::string, Value>> pairs;
};

struct PairRecord : HeapObject {
    PairRecord(std::string k, Value v) : key(std::move(k)), value(std::move(v)) {}
    std::string key;
    Value value;
};

// A shared mutable cell: every holder sees the same content.
struct CellRecord : HeapObject {
    explicit CellRecord(Value v) : content(std::move(v)) {}
    Value content;

protected:
    void drop_payload() override { content = Value(); }
};

// A value kept strongly in a weak slot (scalars and read-only tables).
struct BoxRecord : HeapObject {
    explicit BoxRecord(Value v) : boxed(std::move(v)) {}
    Value boxed;
};

// Native functions and native classes are nothing but their name,
// interned so that the dispatchers can remember what answers it.
struct NameRecord : HeapObject {
    explicit NameRecord(Symbol n) : name(n) {}
    Symbol name;
};

// Constructors of composite values.
Value make_array(Kind kind, ArrayItems items);  // Array, ReadOnlyArray, Set or Bag
Value make_dict(Kind kind, DictBuffer* buffer); // adopts a fresh buffer
Value make_pair_list(std::vector<std::pair<std::string, Value>> pairs);
Value make_pair(std::string key, Value value);
Value make_cell(Value content);
Value make_native_function(std::string_view name);
Value make_native_class(std::string_view name);

// Read access to a composite's buffer.
inline const ArrayItems& array_items(const Value& v) {
    return v.as<ArrayBuffer>()->items;
}
inline const DictBuffer& dict_buffer(const Value& v) {
    return *v.as<DictBuffer>();
}
inline const std::vector<std::pair<std::string, Value>>& pair_list_items(const Value& v) {
    return v.as<PairListBuffer>()->pairs;
}
inline const PairRecord& pair_record(const Value& v) {
    return *v.as<PairRecord>();
}
inline Value& cell_content(const Value& v) {
    return v.as<CellRecord>()->content;
}
inline const std::string& native_name(const Value& v) {
    return v.as<NameRecord>()->name.str();
}
inline Symbol native_symbol(const Value& v) {
    return v.as<NameRecord>()->name;
}

// Write access: copies the buffer first when another value shares it.
// The items of a buffer no other value shares and no Set index follows
// are changed where they stand, at the cost of a test; any other buffer
// is copied or loses its index out of line.
ArrayItems& unshared_array_items(Value& v);
inline ArrayItems& mutable_array_items(Value& v) {
    auto* buffer = v.as<ArrayBuffer>();
    if (buffer->strong_count() == 1 && !buffer->index) [[likely]]
        return buffer->items;
    return unshared_array_items(v);
}
// The same without dropping a Set's index: for writers that keep it.
ArrayBuffer& mutable_array_buffer(Value& v);
DictBuffer& mutable_dict(Value& v);
std::vector<std::pair<std::string, Value>>& mutable_pair_list(Value& v);
PairRecord& mutable_pair(Value& v);

} // namespace tevo
