/*
 * Converts between UTF-8 text and the bytes of four encodings, chosen by a Codec that codec_for
 * looks up from a name. Encoding walks the text character by character and writes the units high
 * byte first. Decoding strips a byte-order mark for UTF-16 and UTF-32, checks the length, then
 * reads the units and appends each character as UTF-8. Bad input to a decoder ends the whole
 * conversion with a thrown text, so no partial result is returned.
 */
#include "runtime/stdlib/string_encode/codecs.h"

#include "common/utf8.h"

#include <fmt/format.h>

namespace tevo::stdlib::string_encode {

namespace {

struct NamedCodec {
    std::string_view name;
    Codec codec;
};

// Names stand in capitals because codec_for raises the requested name before comparing. The "BE"
// names share the codec of the plain ones, so decoding under them still honours a little-endian
// mark.
constexpr NamedCodec kNames[] = {
    {"UTF8", Codec::Utf8},         {"UTF-8", Codec::Utf8},     {"UTF16", Codec::Utf16},
    {"UTF-16", Codec::Utf16},      {"UTF-16BE", Codec::Utf16}, {"UTF32", Codec::Utf32},
    {"UTF-32", Codec::Utf32},      {"UTF-32BE", Codec::Utf32}, {"LATIN", Codec::Latin1},
    {"LATIN1", Codec::Latin1},     {"LATIN-1", Codec::Latin1}, {"ISO8859-1", Codec::Latin1},
    {"ISO-8859-1", Codec::Latin1},
};

TevoCoreError thrown(std::string text) {
    return TevoCoreError::thrown(std::move(text));
}

// Calls `each` with every character of well-formed UTF-8 text.
template <typename Each>
void for_each_character(std::string_view text, Each&& each) {
    // decode_next advances `i` itself; the loop has no step of its own and depends on that, also
    // when decoding fails.
    size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        if (!utf8::decode_next(text, i, c))
            c = utf8::kReplacementCharacter;
        each(c);
    }
}

// Writes the lowest `bytes` bytes of the value, highest first: 0x20AC with 2 bytes uses shifts 8
// and 0 and gives 20 AC.
void put_big_endian(std::string& out, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The caller must make sure that `width` bytes exist at `at`. Little-endian units are read from
// their last byte back: 41 00 gives 00, then 41, so 0x41.
uint32_t read_unit(std::string_view bytes, size_t at, int width, bool little_endian) {
    uint32_t value = 0;
    for (int k = 0; k < width; ++k) {
        auto byte = static_cast<unsigned char>(bytes[at + (little_endian ? width - 1 - k : k)]);
        value = (value << 8) | byte;
    }
    return value;
}

// A byte-order mark at the start, skipped: big-endian unless the
// little-endian mark says otherwise.
bool take_byte_order_mark(std::string_view& bytes, std::string_view big, std::string_view little) {
    // Shortens the caller's view, and returns true just for the little-endian mark; a big-endian
    // mark and no mark both give false. One mark at most is removed, so a second one is decoded as
    // a character.
    if (bytes.starts_with(little)) {
        bytes.remove_prefix(little.size());
        return true;
    }
    if (bytes.starts_with(big))
        bytes.remove_prefix(big.size());
    return false;
}

Result<std::string> decode_utf8(std::string_view bytes) {
    // Checked as a whole and then copied, so a mark at the start stays in the text.
    if (!utf8::is_valid(bytes))
        return thrown("Invalid UTF-8 in BinaryString");
    return std::string(bytes);
}

Result<std::string> decode_utf16(std::string_view bytes) {
    using namespace std::string_view_literals;
    bool little = take_byte_order_mark(bytes, "\xFE\xFF"sv, "\xFF\xFE"sv);
    // With an even length, each read_unit at an even `at` stays inside the bytes.
    if (bytes.size() % 2 != 0)
        return thrown("UTF-16 input length must be a multiple of 2 bytes");
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 2) {
        uint32_t unit = read_unit(bytes, at, 2, little);
        // A low surrogate is valid just as the second half of a pair, and the branch below
        // consumes that half, so one met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return thrown("Invalid UTF-16 in BinaryString");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 2 >= bytes.size())
                return thrown("Invalid UTF-16 in BinaryString");
            uint32_t low = read_unit(bytes, at + 2, 2, little);
            if (low < 0xDC00 || low > 0xDFFF)
                return thrown("Invalid UTF-16 in BinaryString");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of 2 skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        utf8::append(text, unit);
    }
    return text;
}

Result<std::string> decode_utf32(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes in the marks. A plain literal would be measured up to its
    // first zero, which would leave the big-endian mark empty.
    bool little = take_byte_order_mark(bytes, "\x00\x00\xFE\xFF"sv, "\xFF\xFE\x00\x00"sv);
    if (bytes.size() % 4 != 0)
        return thrown("UTF-32 input length must be a multiple of 4 bytes");
    std::string text;
    text.reserve(bytes.size() / 2);
    for (size_t at = 0; at < bytes.size(); at += 4) {
        uint32_t code = read_unit(bytes, at, 4, little);
        // Surrogates have no meaning as single UTF-32 units, so they are refused along with values
        // past the last code point.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return thrown("Invalid UTF-32 in BinaryString");
        utf8::append(text, code);
    }
    return text;
}

std::string decode_latin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    // Each byte is the code point of the same value. The cast matters where char is signed:
    // without it E9 would turn into a huge code instead of U+00E9. No byte needs more than two in
    // UTF-8, so the reserve is enough.
    for (char byte : bytes)
        utf8::append(text, static_cast<unsigned char>(byte));
    return text;
}

} // namespace

Result<Codec> codec_for(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    // The match is on the whole name, so "utf-8 " with a blank finds no row.
    for (const NamedCodec& row : kNames)
        if (row.name == upper)
            return row.codec;
    return thrown(fmt::format("Unsupported encoding: {}", name));
}

Result<std::string> encode_text(std::string_view text, Codec codec) {
    std::string bytes;
    switch (codec) {
    case Codec::Utf8: return std::string(text);
    case Codec::Utf16:
        bytes.reserve(text.size() * 2);
        for_each_character(text, [&](char32_t c) {
            if (c < 0x10000) {
                put_big_endian(bytes, c, 2);
            } else {
                // Splits the character into a surrogate pair: 0x1F600 gives 0xF600 >> 10 = 0x3D,
                // so D83D, and low bits 0x200, so DE00. The second line can skip the subtraction
                // because 0x10000 has no bits among the lowest ten.
                put_big_endian(bytes, 0xD800 + ((c - 0x10000) >> 10), 2);
                put_big_endian(bytes, 0xDC00 + (c & 0x3FF), 2);
            }
        });
        return bytes;
    case Codec::Utf32:
        bytes.reserve(text.size() * 4);
        for_each_character(text, [&](char32_t c) { put_big_endian(bytes, c, 4); });
        return bytes;
    case Codec::Latin1:
        bytes.reserve(text.size());
        // Walks by hand, as a return inside a for_each_character callback would leave just the
        // callback and could not report the failure.
        for (size_t i = 0; i < text.size();) {
            char32_t c;
            if (!utf8::decode_next(text, i, c))
                c = utf8::kReplacementCharacter;
            if (c > 0xFF)
                return thrown(fmt::format("Character U+{:04X} cannot be encoded as ISO-8859-1",
                                          static_cast<uint32_t>(c)));
            bytes.push_back(static_cast<char>(c));
        }
        return bytes;
    }
    // Each enumerator returns above; this serves a value outside the enum.
    return bytes;
}

Result<std::string> decode_bytes(std::string_view bytes, Codec codec) {
    switch (codec) {
    case Codec::Utf8: return decode_utf8(bytes);
    case Codec::Utf16: return decode_utf16(bytes);
    case Codec::Utf32: return decode_utf32(bytes);
    case Codec::Latin1: return decode_latin1(bytes);
    }
    return std::string();
}

} // namespace tevo::stdlib::string_encode
