// The deterministic encoder: one encoding per item, definite lengths,
// shortest heads, floats always in binary64.

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <cmath>
#include <cstring>

namespace tevo::stdlib::marshal::cbor {

// The scanner builds its refusals here too, so encoder and decoder share one prefix.
TevoCoreError cbor_error(std::string_view reason) {
    std::string text = "Invalid Tevo Marshal CBOR: ";
    text += reason;
    return TevoCoreError::runtime(std::move(text));
}

// The argument arrives in 128 bits so that an oversized integer is refused before the cast would
// drop its upper half; a refusal leaves `out` as it was.
Result<void> encode_unsigned(uint8_t major_type, UInt128 argument, std::string& out) {
    if (argument > UINT64_MAX)
        return cbor_error("integer is outside supported range");
    append_head(major_type, static_cast<uint64_t>(argument), out);
    return {};
}

// An int64_t always fits a head, so unlike encode_unsigned this cannot fail. CBOR stores a
// negative n as -1 - n, which in two's complement is ~n: -500 goes out as 499.
void append_integer(int64_t number, std::string& out) {
    if (number >= 0)
        append_head(major::unsigned_integer, static_cast<uint64_t>(number), out);
    else
        append_head(major::negative_integer, ~static_cast<uint64_t>(number), out);
}

// Checks nothing itself: encode_item and write_number turn away NaN and infinities before they
// call it.
void append_float(double number, std::string& out) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    char written[9];
    written[0] = kFloat64;
    // Filling from the last byte back puts the bits in big-endian order on any host: 1.0 is
    // 0x3FF0000000000000 and goes out as 3F F0 and six zero bytes.
    for (int i = 8; i >= 1; --i, bits >>= 8)
        written[i] = static_cast<char>(bits & 0xFF);
    out.append(written, sizeof written);
}

// A short payload goes out with its head in one append.
void append_string(uint8_t major_type, std::string_view payload, std::string& out) {
    // Room for the longest head plus the 32 bytes tested below; the two limits must change
    // together.
    char bytes[kMaxHeadBytes + 32];
    size_t head = write_head(bytes, major_type, payload.size());
    if (payload.size() <= 32) {
        std::memcpy(bytes + head, payload.data(), payload.size());
        out.append(bytes, head + payload.size());
        return;
    }
    out.append(bytes, head);
    out += payload;
}

// A refusal deep inside leaves the bytes written so far in `out`, so the caller must not use the
// buffer after an error.
Result<void> encode_item(const CborValue& item, std::string& out) {
    switch (item.type()) {
    case CborValue::Type::Null: out.push_back(kNull); return {};
    case CborValue::Type::Bool: out.push_back(item.as_bool() ? kTrue : kFalse); return {};
    case CborValue::Type::Integer: {
        Int128 n = item.as_integer();
        if (n >= 0)
            return encode_unsigned(major::unsigned_integer, static_cast<UInt128>(n), out);
        // -1 becomes 0, and the lowest value that still fits is -2^64, whose complement is 2^64 -
        // 1.
        return encode_unsigned(major::negative_integer, ~static_cast<UInt128>(n), out);
    }
    case CborValue::Type::Float: {
        double x = item.as_float();
        if (std::isnan(x))
            return cbor_error("NaN is invalid");
        if (std::isinf(x))
            return cbor_error("infinite float is invalid");
        append_float(x, out);
        return {};
    }
    case CborValue::Type::Text: append_string(major::text, item.as_text(), out); return {};
    case CborValue::Type::Bytes: append_string(major::bytes, item.as_bytes(), out); return {};
    case CborValue::Type::Array:
        append_head(major::array, item.as_array().size(), out);
        for (const CborValue& element : item.as_array())
            TRY(encode_item(element, out));
        return {};
    case CborValue::Type::Map:
        // The head counts pairs, not items, and the pairs go out in their stored order, unsorted.
        append_head(major::map, item.as_map().size(), out);
        for (const auto& [key, value] : item.as_map()) {
            TRY(encode_item(key, out));
            TRY(encode_item(value, out));
        }
        return {};
    case CborValue::Type::Tag:
        append_head(major::tag, item.as_tag().number, out);
        return encode_item(*item.as_tag().content, out);
    }
    return {};
}

} // namespace tevo::stdlib::marshal::cbor
