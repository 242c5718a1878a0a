/*
 * Assembles integers from single bytes by shifting, so the results do not depend on the host's
 * byte order and an offset need not be aligned. The 64-bit functions are built from two 32-bit
 * calls, low half first.
 */
#pragma once

// Little-endian fields of the zip and gzip formats, read from and appended
// to byte buffers. Readers take an offset the caller has bounds-checked.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tevo::stdlib::archive {

inline uint16_t read_u16(std::string_view bytes, size_t at) {
    // Bytes 34 12 give 0x34 | 0x1200 = 0x1234. Through plain char, which may be signed, a byte
    // from 0x80 up would turn negative.
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t read_u32(std::string_view bytes, size_t at) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // Widened before shifting: as int, p[3] << 24 would overflow from 0x80 up.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t read_u64(std::string_view bytes, size_t at) {
    return read_u32(bytes, at) | (static_cast<uint64_t>(read_u32(bytes, at + 4)) << 32);
}

inline void put_u16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline void put_u32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void put_u64(std::string& out, uint64_t value) {
    put_u32(out, static_cast<uint32_t>(value));
    put_u32(out, static_cast<uint32_t>(value >> 32));
}

} // namespace tevo::stdlib::archive
