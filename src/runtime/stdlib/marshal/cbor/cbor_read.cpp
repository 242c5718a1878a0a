// The scanner, and the decoder over what it admitted. The scanner walks the
// items in order with a count of the items still owed at each nesting
// level instead of recursing, and refuses the first item that breaks the
// subset. It may also read text strings' content, noting the first that is
// not UTF-8; that refusal comes after every refusal of the scan itself, as
// it would from a decoder building the items in order.

#include "common/utf8.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/cbor/cbor_view.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <optional>

namespace tevo::stdlib::marshal::cbor {

namespace {

TevoCoreError incomplete(std::string_view part) {
    return cbor_error(fmt::format("incomplete {}", part));
}

class Scanner {
public:
    Scanner(std::string_view data, bool reads_text) : m_data(data), m_reads_text(reads_text) {}

    // Checks the item at `offset` and gives the offset behind it.
    Result<size_t> item(size_t offset, bool tag_allowed);

    // The refusal of the first text string that is not UTF-8, when texts
    // are read.
    std::optional<TevoCoreError> take_text_fault() { return std::move(m_text_fault); }

private:
    uint8_t byte_at(size_t i) const { return static_cast<uint8_t>(m_data[i]); }
    size_t remaining(size_t offset) const {
        return offset < m_data.size() ? m_data.size() - offset : 0;
    }

    // A float, or a simple value other than false, true and null.
    Result<size_t> simple_or_float(size_t offset, uint8_t info) const;
    void read_text(size_t offset, std::string_view payload);

    std::string_view m_data;
    bool m_reads_text;
    std::optional<TevoCoreError> m_text_fault;
};

Result<size_t> Scanner::simple_or_float(size_t offset, uint8_t info) const {
    if (info < 25)
        return cbor_error("unsupported simple value");
    if (info == 25)
        return cbor_error("half-precision float is invalid");
    if (info == 26)
        return cbor_error("single-precision float is invalid");
    if (remaining(offset + 1) < 8)
        return incomplete("binary64 float");
    uint64_t bits = read_big_endian(m_data, offset + 1, 8);
    double number;
    std::memcpy(&number, &bits, sizeof number);
    if (std::isnan(number))
        return cbor_error("NaN is invalid");
    if (std::isinf(number))
        return cbor_error("infinite float is invalid");
    return offset + 9;
}

void Scanner::read_text(size_t offset, std::string_view payload) {
    if (!m_reads_text || m_text_fault || utf8::is_ascii(payload))
        return;
    if (std::optional<utf8::Fault> fault = utf8::find_fault(payload))
        m_text_fault =
            cbor_error(fmt::format("decode failed: text string at offset {} is not UTF-8: {}",
                                   offset, utf8::describe(*fault)));
}

Result<size_t> Scanner::item(size_t offset, bool tag_allowed) {
    // owed[level]: the items still to read inside the containers open at
    // that level; level 0 holds the one item asked for. An item read at a
    // level lies inside that many containers.
    std::array<uint64_t, kMaxNesting + 1> owed;
    size_t level = 0;
    owed[0] = 1;
    for (;;) {
        while (owed[level] == 0) {
            if (level == 0)
                return offset;
            --level;
        }
        --owed[level];
        if (offset >= m_data.size())
            return incomplete("initial byte");
        uint8_t initial = byte_at(offset);
        uint8_t info = initial & 0x1F;
        uint8_t major_type = initial >> 5;
        if (info == 31)
            return cbor_error("indefinite-length item");
        if (info >= 28)
            return cbor_error("reserved additional information");
        if (major_type == major::simple) {
            offset = info >= 20 && info <= 22 ? offset + 1 : TRY(simple_or_float(offset, info));
            tag_allowed = false;
            continue;
        }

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
            argument = read_big_endian(m_data, next, width.bytes);
            if (argument < width.minimum)
                return cbor_error("non-shortest integer or length");
            next += width.bytes;
        }

        switch (major_type) {
        case major::unsigned_integer:
            if (argument > kMaxSafeInteger)
                return cbor_error("integer outside Tevo Number range");
            offset = next;
            break;
        case major::negative_integer:
            if (argument > kMaxSafeInteger - 1)
                return cbor_error("integer outside Tevo Number range");
            offset = next;
            break;
        case major::bytes:
        case major::text:
            TRY(require_available(m_data.size(), next, argument));
            if (major_type == major::text)
                read_text(offset, m_data.substr(next, argument));
            offset = next + argument;
            break;
        case major::array:
        case major::map: {
            if (level >= kMaxNesting)
                return cbor_error("nesting too deep");
            // Every item takes a byte at least: past the bytes that remain,
            // owing more changes nothing but the count's overflow.
            uint64_t most = remaining(next) + 1;
            uint64_t items = argument > most            ? most
                             : major_type == major::map ? 2 * argument
                                                        : argument;
            owed[++level] = items;
            offset = next;
            break;
        }
        default:
            if (!tag_allowed || argument != kSelfDescribedTag)
                return cbor_error(fmt::format("unsupported tag {}", argument));
            if (level >= kMaxNesting)
                return cbor_error("nesting too deep");
            owed[++level] = 1;
            offset = next;
            break;
        }
        tag_allowed = false;
    }
}

Result<void> scan_whole_item(Scanner& scanner, std::string_view data) {
    size_t end = TRY(scanner.item(0, true));
    if (end != data.size())
        return cbor_error("trailing bytes after item");
    return {};
}

// Builds the item a view shows; checked bytes nest within kMaxNesting.
CborValue built(const ItemView& item) {
    switch (item.type()) {
    case CborValue::Type::Null: return CborValue();
    case CborValue::Type::Bool: return CborValue::boolean(item.as_bool());
    case CborValue::Type::Integer: return CborValue::integer(item.as_integer());
    case CborValue::Type::Float: return CborValue::number(item.as_float());
    case CborValue::Type::Text: return CborValue::text(std::string(item.as_text()));
    case CborValue::Type::Bytes: return CborValue::bytes(std::string(item.as_bytes()));
    case CborValue::Type::Array: {
        CborValue::Array elements;
        elements.reserve(item.as_array().size());
        for (ItemView element : item.as_array())
            elements.push_back(built(element));
        return CborValue::array(std::move(elements));
    }
    case CborValue::Type::Map: {
        CborValue::Map pairs;
        pairs.reserve(item.as_array().size() / 2);
        for (auto element = item.as_array().begin(); element != item.as_array().end(); ++element) {
            CborValue key = built(*element);
            pairs.emplace_back(std::move(key), built(*++element));
        }
        return CborValue::map(std::move(pairs));
    }
    case CborValue::Type::Tag: return CborValue::tag(kSelfDescribedTag, built(item.tag_content()));
    }
    return CborValue();
}

} // namespace

Result<size_t> scan_item(std::string_view data, size_t offset, bool tag_allowed) {
    return Scanner(data, false).item(offset, tag_allowed);
}

Result<void> require_available(size_t length, size_t offset, size_t count) {
    if (offset > length || count > length - offset)
        return incomplete("string payload");
    return {};
}

Result<void> check_whole_item(std::string_view data) {
    Scanner scanner(data, false);
    return scan_whole_item(scanner, data);
}

Result<ItemView> checked_whole_item(std::string_view data) {
    Scanner scanner(data, true);
    TRY(scan_whole_item(scanner, data));
    if (std::optional<TevoCoreError> fault = scanner.take_text_fault())
        return std::move(*fault);
    return ItemView(data, 0);
}

Result<CborValue> decode_whole_item(std::string_view data) {
    return built(TRY(checked_whole_item(data)));
}

} // namespace tevo::stdlib::marshal::cbor
