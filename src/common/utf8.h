#pragma once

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
