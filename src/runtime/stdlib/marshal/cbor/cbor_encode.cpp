// The deterministic encoder: one encoding per item, definite lengths,
// shortest heads, floats always in binary64.

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <cmath>
#include <cstring>

namespace tevo::stdlib::marshal::cbor {

namespace {

void append_big_endian(std::string& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

TevoCoreError cbor_error(std::string_view reason) {
    std::string text = "Invalid Tevo Marshal CBOR: ";
    text += reason;
    return TevoCoreError::runtime(std::move(text));
}

Result<void> encode_unsigned(uint8_t major_type, UInt128 argument, std::string& out) {
    char initial = static_cast<char>(major_type << 5);
    if (argument < 24) {
        out.push_back(static_cast<char>(initial | static_cast<char>(argument)));
    } else if (argument < 0x100) {
        out.push_back(static_cast<char>(initial | 24));
        append_big_endian(out, static_cast<uint64_t>(argument), 1);
    } else if (argument < 0x10000) {
        out.push_back(static_cast<char>(initial | 25));
        append_big_endian(out, static_cast<uint64_t>(argument), 2);
    } else if (argument < 0x100000000) {
        out.push_back(static_cast<char>(initial | 26));
        append_big_endian(out, static_cast<uint64_t>(argument), 4);
    } else if (argument <= UINT64_MAX) {
        out.push_back(static_cast<char>(initial | 27));
        append_big_endian(out, static_cast<uint64_t>(argument), 8);
    } else {
        return cbor_error("integer is outside supported range");
    }
    return {};
}

Result<void> encode_item(const CborValue& item, std::string& out) {
    switch (item.type()) {
    case CborValue::Type::Null: out.push_back(static_cast<char>(0xF6)); return {};
    case CborValue::Type::Bool: out.push_back(static_cast<char>(item.as_bool() ? 0xF5 : 0xF4)); return {};
    case CborValue::Type::Integer: {
        Int128 n = item.as_integer();
        if (n >= 0)
            return encode_unsigned(0, static_cast<UInt128>(n), out);
        return encode_unsigned(1, ~static_cast<UInt128>(n), out);
    }
    case CborValue::Type::Float: {
        double x = item.as_float();
        if (std::isnan(x))
            return cbor_error("NaN is invalid");
        if (std::isinf(x))
            return cbor_error("infinite float is invalid");
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        out.push_back(static_cast<char>(0xFB));
        append_big_endian(out, bits, 8);
        return {};
    }
    case CborValue::Type::Text:
        TRY(encode_unsigned(3, item.as_text().size(), out));
        out += item.as_text();
        return {};
    case CborValue::Type::Bytes:
        TRY(encode_unsigned(2, item.as_bytes().size(), out));
        out += item.as_bytes();
        return {};
    case CborValue::Type::Array:
        TRY(encode_unsigned(4, item.as_array().size(), out));
        for (const CborValue& element : item.as_array())
            TRY(encode_item(element, out));
        return {};
    case CborValue::Type::Map:
        TRY(encode_unsigned(5, item.as_map().size(), out));
        for (const auto& [key, value] : item.as_map()) {
            TRY(encode_item(key, out));
            TRY(encode_item(value, out));
        }
        return {};
    case CborValue::Type::Tag:
        TRY(encode_unsigned(6, item.as_tag().number, out));
        return encode_item(*item.as_tag().content, out);
    }
    return {};
}

} // namespace tevo::stdlib::marshal::cbor
