/*
 * Sums a tar header's bytes and reads its numeric fields, refusing values that do not fit 64 bits.
 */
#include "runtime/stdlib/archive/tar_header.h"

namespace tevo::stdlib::archive::tar {

Checksums header_checksums(std::string_view header) {
    Checksums sums{0, 0};
    for (size_t i = 0; i < kBlock; ++i) {
        // The checksum cannot cover itself, so its eight bytes add 8 * 32 = 256. The header must
        // hold a whole block.
        bool in_checksum = i >= kChecksum.offset && i < kChecksum.offset + kChecksum.length;
        char byte = in_checksum ? ' ' : header[i];
        sums.unsigned_sum += static_cast<unsigned char>(byte);
        sums.signed_sum += static_cast<signed char>(byte);
    }
    return sums;
}

std::optional<uint64_t> read_number(std::string_view field) {
    if (!field.empty() && static_cast<unsigned char>(field[0]) == 0x80) {
        uint64_t value = 0;
        for (size_t i = 1; i < field.size(); ++i) {
            // The next shift would push a set top byte out.
            if (value >> 56)
                return std::nullopt;
            value = (value << 8) | static_cast<unsigned char>(field[i]);
        }
        return value;
    }
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\0'))
        ++i;
    uint64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Below 2^60, value * 8 + 7 still fits.
        if (value >> 60)
            return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    }
    // Only padding may follow the digits; a field of nothing but padding reads as 0.
    for (; i < field.size(); ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    return value;
}

} // namespace tevo::stdlib::archive::tar
