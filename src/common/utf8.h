#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::utf8 {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 encoding of one Unicode scalar value.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::string encode(char32_t c) {
    std::string out;
    append(out, c);
    return out;
}

std::string encode(std::u32string_view text);

// Decodes the scalar value that starts at byte `i`, or returns false for an
// ill-formed sequence; `i` moves past what was consumed either way.
bool decode_next(std::string_view text, size_t& i, char32_t& out);

// Decodes UTF-8 into scalar values; each maximal invalid sequence becomes
// one U+FFFD.
std::u32string decode_lossy(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view text);

// Where well-formed UTF-8 first breaks: the byte index of the bad
// sequence and the length of its maximal invalid subpart, or, when the
// text ends inside a sequence that was valid so far, only where that
// sequence starts.
struct Fault {
    size_t index = 0;
    size_t length = 0;
    bool incomplete = false;
};
std::optional<Fault> find_fault(std::string_view text);

// "invalid utf-8 sequence of {} bytes from index {}", or "incomplete utf-8
// byte sequence from index {}".
std::string describe(const Fault& fault);

// The length of the run of ASCII bytes that starts the text: all of it
// when the text is ASCII. Inline, as most texts asked about are short keys
// and names: eight bytes at a time, the last eight overlapping those
// before them; under eight, two overlapping groups of four.
inline size_t ascii_prefix(std::string_view text) {
    const char* bytes = text.data();
    const size_t size = text.size();
    auto word = [bytes](size_t at, size_t width) {
        uint64_t value = 0;
        std::memcpy(&value, bytes + at, width);
        return value;
    };
    // The first byte in memory is the lowest on a little-endian machine,
    // the only kind this is built for.
    static_assert(std::endian::native == std::endian::little);
    auto first_high = [](size_t at, uint64_t high_bits) {
        return at + static_cast<size_t>(std::countr_zero(high_bits)) / 8;
    };
    // Bytes before `at` are known ASCII, so a word overlapping them finds
    // its first non-ASCII byte at or after `at`.
    if (size >= 8) {
        size_t at = 0;
        for (; at + 8 <= size; at += 8)
            if (uint64_t high_bits = word(at, 8) & 0x8080808080808080u)
                return first_high(at, high_bits);
        if (at == size)
            return size;
        uint64_t high_bits = word(size - 8, 8) & 0x8080808080808080u;
        return high_bits ? first_high(size - 8, high_bits) : size;
    }
    if (size >= 4) {
        if (uint64_t high_bits = word(0, 4) & 0x80808080u)
            return first_high(0, high_bits);
        uint64_t high_bits = word(size - 4, 4) & 0x80808080u;
        return high_bits ? first_high(size - 4, high_bits) : size;
    }
    size_t at = 0;
    while (at < size && static_cast<unsigned char>(bytes[at]) < 0x80)
        ++at;
    return at;
}

inline bool is_ascii(std::string_view text) {
    return ascii_prefix(text) == text.size();
}

// True for a byte that begins a character (not a continuation byte).
inline bool starts_scalar(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The number of scalar values in well-formed UTF-8 text.
// Every byte but a continuation byte (10xxxxxx) starts one; eight bytes
// are looked at a time.
inline size_t count_scalars(std::string_view text) {
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // 0x80 in each byte whose top bits are 10, then those bytes summed.
        uint64_t marks = word & ~(word << 1) & 0x8080808080808080u;
        continuations += static_cast<size_t>(((marks >> 7) * 0x0101010101010101u) >> 56);
    }
    for (; i < text.size(); ++i)
        continuations += !starts_scalar(text[i]);
    return text.size() - continuations;
}

} // namespace tevo::utf8
