#pragma once

// The marshal byte format shared by dump and load: the envelope (tag 55799
// around [magic, version, options, root, object table, code table]), the
// kinds of object-table entries and code records, and the markers of the
// two forms a value position takes besides an inline scalar: a reference
// [0, id] and a weak record [1, value].

#include "runtime/stdlib/marshal/cbor/cbor_value.h"
#include "runtime/stdlib/marshal/cbor/cbor_view.h"

#include <cstdint>
#include <string_view>

namespace tevo::stdlib::marshal {

using cbor::ArrayView;
using cbor::CborValue;
using cbor::ItemView;

inline constexpr std::string_view kMagic = "TEVO-MARSHAL";
inline constexpr int64_t kVersion = 1;
inline constexpr size_t kEnvelopeFields = 6;

namespace envelope_field {
inline constexpr size_t magic = 0, version = 1, options = 2, root = 3, objects = 4, codes = 5;
}

enum class ObjectKind : uint8_t {
    Pair = 1,
    Array = 2,
    Dict = 3,
    PairList = 4,
    Set = 5,
    Bag = 6,
    Object = 7,
    Function = 8,
    Class = 9,
    Trait = 10,
    BoundMethod = 11,
    Time = 12,
    Path = 13,
};
inline constexpr int64_t kLastObjectKind = 13;

enum class CodeKind : uint8_t { Function = 1, Class = 2, Trait = 3 };

inline constexpr int64_t kReferenceMarker = 0;
inline constexpr int64_t kWeakMarker = 1;

// Whether an item has the form of a weak record: two elements, the first
// the integer 1.
inline bool is_weak_record(const ItemView& item) {
    if (!item.is(CborValue::Type::Array) || item.as_array().size() != 2)
        return false;
    ItemView marker = item.as_array()[0];
    return marker.is(CborValue::Type::Integer) && marker.as_integer() == kWeakMarker;
}

// A name a code record may bind: an ASCII letter or "_", then ASCII
// letters, digits and "_".
bool is_identifier(std::string_view text);

} // namespace tevo::stdlib::marshal
