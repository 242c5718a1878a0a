// The deterministic encoder: one encoding per item, definite lengths,
// shortest heads, floats always in binary64.

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <cmath>
#include <cstring>

namespace tevo::stdlib::marshal::cbor {

namespace {

// Appended at once: a byte at a time costs a capacity check each.
void append_big_endian(std::string& out, uint64_t value, int bytes) {
    char written[8];
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        written[i] = static_cast<char>(value & 0xFF);
    out.append(written, static_cast<size_t>(bytes));
}

} // namespace

TevoCoreError cbor_error(std::string_view reason) {
    std::string text = "Invalid Tevo Marshal CBOR: ";
    text += reason;
    return TevoCoreError::runtime(std::move(text));
}

Result<void> encode_unsigned(uint8_t major_type, UInt128 argument, std::string& out) {
    if (argument > UINT64_MAX)
        return cbor_error("integer is outside supported range");
    append_head(major_type, static_cast<uint64_t>(argument), out);
    return {};
}

// An argument of 24 or more: additional information 24 to 27, then 1, 2, 4
// or 8 bytes.
void append_wide_head(uint8_t major_type, uint64_t argument, std::string& out) {
    char initial = static_cast<char>(major_type << 5);
    int width_code = argument < 0x100 ? 0 : argument < 0x10000 ? 1 : argument < 0x100000000 ? 2 : 3;
    out.push_back(static_cast<char>(initial | (24 + width_code)));
    append_big_endian(out, argument, 1 << width_code);
}

void append_integer(int64_t number, std::string& out) {
    if (number >= 0)
        append_head(major::unsigned_integer, static_cast<uint64_t>(number), out);
    else
        append_head(major::negative_integer, ~static_cast<uint64_t>(number), out);
}

void append_float(double number, std::string& out) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    char written[9];
    written[0] = kFloat64;
    for (int i = 8; i >= 1; --i, bits >>= 8)
        written[i] = static_cast<char>(bits & 0xFF);
    out.append(written, sizeof written);
}

void append_string(uint8_t major_type, std::string_view payload, std::string& out) {
    append_head(major_type, payload.size(), out);
    out += payload;
}

Result<void> encode_item(const CborValue& item, std::string& out) {
    switch (item.type()) {
    case CborValue::Type::Null: out.push_back(kNull); return {};
    case CborValue::Type::Bool: out.push_back(item.as_bool() ? kTrue : kFalse); return {};
    case CborValue::Type::Integer: {
        Int128 n = item.as_integer();
        if (n >= 0)
            return encode_unsigned(major::unsigned_integer, static_cast<UInt128>(n), out);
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
