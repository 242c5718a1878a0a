/*
 * Reads and writes DER elements and converts object identifiers between their content bytes and
 * dotted text. The reader steps over one run of bytes and hands out each content as a view, which
 * can feed another reader for nested data; nothing is copied, so the underlying bytes must outlive
 * the views. Both element writers share one header builder. Identifier parts are decoded in 64
 * bits, with GMP taking over for larger ones.
 */
#include "runtime/stdlib/secure/der.h"

#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <gmp.h>
#include <vector>

namespace tevo::stdlib::secure {

TevoCoreError der_failure(std::string_view label) {
    return TevoCoreError::thrown(fmt::format("{} expects DER X.509 certificate data", label));
}

// Reads one element and moves past it. The bytes 30 03 02 01 05 give tag 30 and content 02 01 05,
// and the position grows by 5. On failure the position stays put, so the caller can try another
// tag.
Result<DerElement> DerReader::read_element(std::optional<uint8_t> expected_tag) {
    auto failure = [&] { return der_failure(m_label); };
    size_t remaining = m_bytes.size() - m_position;
    if (remaining < 2)
        return failure();
    auto byte = [&](size_t offset) { return static_cast<uint8_t>(m_bytes[m_position + offset]); };
    uint8_t tag = byte(0);
    if (expected_tag && tag != *expected_tag)
        return failure();
    uint8_t first = byte(1);
    size_t header = 2;
    uint64_t length = first;
    // Long form: the low seven bits count the length bytes that follow. For 82 01 00 the count is
    // 2, the length 256 and the header 4 bytes. A count of 0 would mean an indefinite length and
    // is refused.
    if (first >= 0x80) {
        size_t count = first & 0x7F;
        if (count == 0 || count > 4 || remaining < 2 + count)
            return failure();
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | byte(2 + i);
        header += count;
    }
    // Compared with what is left rather than added to the position, so a huge length cannot wrap
    // around. The subtraction is sound because remaining was checked to cover the header.
    if (length > remaining - header)
        return failure();
    DerElement element{tag, m_bytes.substr(m_position + header, static_cast<size_t>(length))};
    m_position += header + static_cast<size_t>(length);
    return element;
}

std::optional<uint8_t> DerReader::peek_tag() const {
    if (at_end())
        return std::nullopt;
    return static_cast<uint8_t>(m_bytes[m_position]);
}

namespace {

// One subidentifier's value, from its base-128 digits, when it fits in 64
// bits.
std::optional<uint64_t> small_subidentifier(std::string_view digits) {
    uint64_t value = 0;
    for (unsigned char byte : digits) {
        // The next shift moves everything up by 7 bits, so a bit set at position 57 or above would
        // be lost.
        if (value >> 57)
            return std::nullopt;
        value = (value << 7) | (byte & 0x7F);
    }
    return value;
}

// The decimal text of a subidentifier too large for 64 bits, less `less`:
// it stays itself instead of wrapping onto some known arc.
std::string large_subidentifier_text(std::string_view digits, unsigned long less) {
    mpz_t value;
    mpz_init(value);
    mpz_import(value, digits.size(), 1, 1, 0, 1, digits.data()); // one nail: the continuation bit
    mpz_sub_ui(value, value, less);
    // mpz_sizeinbase may count one digit too many, and mpz_get_str adds a terminator. The buffer
    // allows for both, and the resize below cuts it to the real text.
    std::string text(mpz_sizeinbase(value, 10) + 1, '\0');
    mpz_get_str(text.data(), 10, value);
    mpz_clear(value);
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

// A byte with its top bit set continues a subidentifier, and the first one without it ends it.
// Empty content gives empty text.
std::string der_oid(std::string_view content) {
    std::string text;
    size_t start = 0;
    for (size_t end = 0; end < content.size(); ++end) {
        if (static_cast<unsigned char>(content[end]) & 0x80)
            continue;
        std::string_view digits = content.substr(start, end + 1 - start);
        std::optional<uint64_t> value = small_subidentifier(digits);
        if (start == 0) {
            // The first subidentifier holds the first two arcs.
            uint64_t top = !value ? 2 : *value < 40 ? 0 : *value < 80 ? 1 : 2;
            // The byte 2A is 42, so top is 1 and the text "1.2". The bytes 88 37 are 8 · 128 + 55
            // = 1079, so top is 2 and the text "2.999". Under the top arcs 0 and 1 the second arc
            // stays below 40, so a value too large for 64 bits belongs to arc 2 and loses 80.
            text = fmt::format("{}.{}", top,
                               value ? fmt::format("{}", *value - top * 40)
                                     : large_subidentifier_text(digits, 80));
        } else {
            text += '.';
            text += value ? fmt::format("{}", *value) : large_subidentifier_text(digits, 0);
        }
        start = end + 1;
    }
    return text;
}

namespace {

// Lengths below 128 take one byte. A length of 200 becomes 81 C8: one length byte follows, holding
// 200. Leading zero bytes are not produced, as DER requires.
std::string der_header(uint8_t tag, size_t length) {
    std::string out(1, static_cast<char>(tag));
    if (length < 0x80) {
        out += static_cast<char>(length);
    } else {
        std::string digits;
        for (size_t rest = length; rest > 0; rest >>= 8)
            digits.insert(digits.begin(), static_cast<char>(rest & 0xFF));
        out += static_cast<char>(0x80 | digits.size());
        out += digits;
    }
    return out;
}

} // namespace

std::string der_element(uint8_t tag, std::string_view content) {
    return der_header(tag, content.size()) + std::string(content);
}

// The header holds just the tag and length, so an ordinary string is enough for it; the content
// goes straight into the SecretBuffer.
SecretBuffer secret_der_element(uint8_t tag, std::string_view content) {
    std::string header = der_header(tag, content.size());
    SecretBuffer out;
    out.append(header);
    out.append(content);
    return out;
}

// Expects decimal arcs that fit in 64 bits, separated by dots. The loop runs at least once, even
// for empty text, so arcs[0] below exists.
std::string der_oid_content(std::string_view dotted) {
    std::vector<uint64_t> arcs;
    size_t start = 0;
    while (start <= dotted.size()) {
        size_t end = dotted.find('.', start);
        if (end == std::string_view::npos)
            end = dotted.size();
        uint64_t arc = 0;
        std::from_chars(dotted.data() + start, dotted.data() + end, arc);
        arcs.push_back(arc);
        start = end + 1;
    }
    std::string out;
    // Writes base-128 digits from the last to the first, with the top bit set on all but the last.
    // For 840 = 6 · 128 + 72 this gives 86 48.
    auto put = [&](uint64_t value) {
        std::string bytes(1, static_cast<char>(value & 0x7F));
        for (value >>= 7; value > 0; value >>= 7)
            bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
        out += bytes;
    };
    // The first two arcs share one value: 1.2 becomes 1 · 40 + 2 = 42, the byte 2A.
    put(arcs[0] * 40 + (arcs.size() > 1 ? arcs[1] : 0));
    for (size_t i = 2; i < arcs.size(); ++i)
        put(arcs[i]);
    return out;
}

} // namespace tevo::stdlib::secure
