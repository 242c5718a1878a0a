// The scanner and the decoder: one reader of marshal CBOR, run first over
// the whole input building nothing, then again building the items. Both
// runs refuse exactly the same bytes, in the same order, except that only
// the building run reads the content of text strings (UTF-8).

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include "common/utf8.h"

#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace tevo::stdlib::marshal::cbor {

namespace {

TevoCoreError incomplete(std::string_view part) { return cbor_error(fmt::format("incomplete {}", part)); }

class Reader {
public:
    explicit Reader(std::string_view data) : m_data(data) {}

    // Reads the item at `offset`, inside `depth` containers, into `out`
    // (nothing when null), and gives the offset behind it.
    Result<size_t> item(size_t offset, bool tag_allowed, unsigned depth, CborValue* out);

private:
    uint8_t byte_at(size_t i) const { return static_cast<uint8_t>(m_data[i]); }
    uint64_t big_endian(size_t offset, size_t count) const {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = (value << 8) | byte_at(offset + i);
        return value;
    }
    size_t remaining(size_t offset) const { return offset < m_data.size() ? m_data.size() - offset : 0; }

    Result<size_t> simple_or_float(size_t offset, uint8_t info, CborValue* out);
    Result<size_t> items(size_t offset, uint64_t count, unsigned depth, CborValue::Array* out);
    Result<size_t> pairs(size_t offset, uint64_t count, unsigned depth, CborValue::Map* out);

    std::string_view m_data;
};

Result<size_t> Reader::simple_or_float(size_t offset, uint8_t info, CborValue* out) {
    if (info >= 20 && info <= 22) {
        if (out)
            *out = info == 22 ? CborValue() : CborValue::boolean(info == 21);
        return offset + 1;
    }
    if (info < 25)
        return cbor_error("unsupported simple value");
    if (info == 25)
        return cbor_error("half-precision float is invalid");
    if (info == 26)
        return cbor_error("single-precision float is invalid");
    if (remaining(offset + 1) < 8)
        return incomplete("binary64 float");
    uint64_t bits = big_endian(offset + 1, 8);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    if (std::isnan(number))
        return cbor_error("NaN is invalid");
    if (std::isinf(number))
        return cbor_error("infinite float is invalid");
    if (out)
        *out = CborValue::number(number);
    return offset + 9;
}

// Items are built only once a scan has walked the whole item (see
// decode_whole_item), so a count that is built is known to be true and
// its room is taken at once. A scan reserves nothing by a count.
Result<size_t> Reader::items(size_t offset, uint64_t count, unsigned depth, CborValue::Array* out) {
    if (out)
        out->reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        if (out) {
            offset = TRY(item(offset, false, depth, &out->emplace_back()));
        } else {
            offset = TRY(item(offset, false, depth, nullptr));
        }
    }
    return offset;
}

Result<size_t> Reader::pairs(size_t offset, uint64_t count, unsigned depth, CborValue::Map* out) {
    if (out)
        out->reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        if (out) {
            auto& [key, value] = out->emplace_back();
            offset = TRY(item(offset, false, depth, &key));
            offset = TRY(item(offset, false, depth, &value));
        } else {
            offset = TRY(item(offset, false, depth, nullptr));
            offset = TRY(item(offset, false, depth, nullptr));
        }
    }
    return offset;
}

Result<size_t> Reader::item(size_t offset, bool tag_allowed, unsigned depth, CborValue* out) {
    if (offset >= m_data.size())
        return incomplete("initial byte");
    uint8_t initial = byte_at(offset);
    uint8_t info = initial & 0x1F;
    uint8_t major = initial >> 5;
    if (info == 31)
        return cbor_error("indefinite-length item");
    if (info >= 28)
        return cbor_error("reserved additional information");
    if (major == 7)
        return simple_or_float(offset, info, out);

    uint64_t argument = info;
    size_t next = offset + 1;
    if (info >= 24) {
        static constexpr struct {
            size_t bytes;
            uint64_t minimum;
            const char* part;
        } kWidths[] = {
            {1, 24, "uint8 argument"},
            {2, 0x100, "uint16 argument"},
            {4, 0x10000, "uint32 argument"},
            {8, 0x100000000, "uint64 argument"},
        };
        const auto& width = kWidths[info - 24];
        if (remaining(next) < width.bytes)
            return incomplete(width.part);
        argument = big_endian(next, width.bytes);
        if (argument < width.minimum)
            return cbor_error("non-shortest integer or length");
        next += width.bytes;
    }

    switch (major) {
    case 0:
        if (argument > kMaxSafeInteger)
            return cbor_error("integer outside Tevo Number range");
        if (out)
            *out = CborValue::integer(static_cast<Int128>(argument));
        return next;
    case 1:
        if (argument > kMaxSafeInteger - 1)
            return cbor_error("integer outside Tevo Number range");
        if (out)
            *out = CborValue::integer(-1 - static_cast<Int128>(argument));
        return next;
    case 2:
    case 3: {
        TRY(require_available(m_data.size(), next, argument));
        std::string_view payload = m_data.substr(next, argument);
        if (out && major == 2)
            *out = CborValue::bytes(std::string(payload));
        if (out && major == 3) {
            if (std::optional<utf8::Fault> fault = utf8::find_fault(payload))
                return cbor_error(fmt::format("decode failed: text string at offset {} is not UTF-8: {}", offset,
                                              utf8::describe(*fault)));
            *out = CborValue::text(std::string(payload));
        }
        return next + argument;
    }
    case 4:
    case 5:
        if (depth >= kMaxNesting)
            return cbor_error("nesting too deep");
        if (major == 4) {
            if (!out)
                return items(next, argument, depth + 1, nullptr);
            *out = CborValue::array();
            return items(next, argument, depth + 1, &out->as_array());
        }
        if (!out)
            return pairs(next, argument, depth + 1, nullptr);
        *out = CborValue::map();
        return pairs(next, argument, depth + 1, &out->as_map());
    default: {
        if (!tag_allowed || argument != kSelfDescribedTag)
            return cbor_error(fmt::format("unsupported tag {}", argument));
        if (depth >= kMaxNesting)
            return cbor_error("nesting too deep");
        if (!out)
            return item(next, false, depth + 1, nullptr);
        CborValue content;
        size_t end = TRY(item(next, false, depth + 1, &content));
        *out = CborValue::tag(argument, std::move(content));
        return end;
    }
    }
}

} // namespace

Result<size_t> scan_item(std::string_view data, size_t offset, bool tag_allowed) {
    return Reader(data).item(offset, tag_allowed, 0, nullptr);
}

Result<void> require_available(size_t length, size_t offset, size_t count) {
    if (offset > length || count > length - offset)
        return incomplete("string payload");
    return {};
}

Result<void> check_whole_item(std::string_view data) {
    size_t end = TRY(scan_item(data, 0, true));
    if (end != data.size())
        return cbor_error("trailing bytes after item");
    return {};
}

Result<CborValue> decode_whole_item(std::string_view data) {
    TRY(check_whole_item(data));
    CborValue item;
    TRY(Reader(data).item(0, true, 0, &item));
    return item;
}

} // namespace tevo::stdlib::marshal::cbor
