#pragma once

// Marshal CBOR: the strict subset of CBOR in which every item has exactly
// one encoding (definite lengths, shortest arguments, integers within
// ±(2^53 - 1), binary64 floats that are neither NaN nor infinite, no simple
// values but false, true and null, the tag 55799 only as the outermost
// item). The encoder writes it, the scanner checks a whole byte string
// against it without building anything, and the decoder builds items from
// what the scanner admitted. Containers nest at most kMaxNesting deep.
// Every failure is a Runtime error "Invalid Tevo Marshal CBOR: {reason}".

#include "common/error.h"
#include "common/result.h"
#include "runtime/stdlib/marshal/cbor/cbor_value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::marshal::cbor {

inline constexpr uint64_t kSelfDescribedTag = 55799;
inline constexpr uint64_t kMaxSafeInteger = 9007199254740991; // 2^53 - 1
inline constexpr unsigned kMaxNesting = 128;

// The major types.
namespace major {
inline constexpr uint8_t unsigned_integer = 0, negative_integer = 1, bytes = 2, text = 3, array = 4,
                         map = 5, tag = 6, simple = 7;
}
// The whole items of major type 7 the subset has, and a binary64 float's
// initial byte.
inline constexpr char kFalse = '\xF4', kTrue = '\xF5', kNull = '\xF6', kFloat64 = '\xFB';

TevoCoreError cbor_error(std::string_view reason);

// The most bytes one head takes.
inline constexpr size_t kMaxHeadBytes = 9;
// Writes one head at `at`: the major type and the argument in its shortest
// form; gives its length. Writers gather a few heads this way and append
// them at once, each append onto a string being a call.
inline size_t write_head(char* at, uint8_t major_type, uint64_t argument) {
    char initial = static_cast<char>(major_type << 5);
    if (argument < 24) {
        at[0] = static_cast<char>(initial | argument);
        return 1;
    }
    int width_code = argument < 0x100 ? 0 : argument < 0x10000 ? 1 : argument < 0x100000000 ? 2 : 3;
    size_t width = size_t{1} << width_code;
    at[0] = static_cast<char>(initial | (24 + width_code));
    for (size_t i = width; i >= 1; --i, argument >>= 8)
        at[i] = static_cast<char>(argument & 0xFF);
    return 1 + width;
}
// Appends one head.
inline void append_head(uint8_t major_type, uint64_t argument, std::string& out) {
    char head[kMaxHeadBytes];
    out.append(head, write_head(head, major_type, argument));
}
Result<void> encode_unsigned(uint8_t major_type, UInt128 argument, std::string& out);
// Appends an integer (major type 0 or 1) or a binary64 float, both known
// to lie within the subset.
void append_integer(int64_t number, std::string& out);
void append_float(double number, std::string& out);
// Appends a text or byte string (major type 3 or 2): head and payload.
void append_string(uint8_t major_type, std::string_view payload, std::string& out);

// The unsigned number `width` bytes at `at` hold, most significant first:
// a head's argument or a float's bits.
inline uint64_t read_big_endian(std::string_view data, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<uint8_t>(data[at + i]);
    return value;
}
// Appends the encoding of the item; on failure what was appended stays and
// the caller drops the buffer.
Result<void> encode_item(const CborValue& item, std::string& out);

// Checks the one item that begins at `offset` (with everything in it) and
// gives the offset just behind it.
Result<size_t> scan_item(std::string_view data, size_t offset, bool tag_allowed);
// Succeeds when `count` bytes from `offset` lie within `length`.
Result<void> require_available(size_t length, size_t offset, size_t count);
// One item from offset 0, a tag allowed, and nothing after it.
Result<void> check_whole_item(std::string_view data);

// The whole-item check, then the item built. Text strings must be UTF-8
// ("decode failed: ..." otherwise).
Result<CborValue> decode_whole_item(std::string_view data);

} // namespace tevo::stdlib::marshal::cbor
