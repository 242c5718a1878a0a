#pragma once

// The 512-byte tar header: where its fields lie and how numbers are kept
// in them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::stdlib::archive::tar {

inline constexpr size_t kBlock = 512;

struct Field {
    size_t offset;
    size_t length;
};

inline constexpr Field kName{0, 100};
inline constexpr Field kMode{100, 8};
inline constexpr Field kSize{124, 12};
inline constexpr Field kMtime{136, 12};
inline constexpr Field kChecksum{148, 8};
inline constexpr size_t kTypeFlag = 156;
inline constexpr Field kMagic{257, 6};
inline constexpr Field kVersion{263, 2};
inline constexpr Field kPrefix{345, 155};

// GNU's magic and version, and POSIX's.
inline constexpr std::string_view kGnuMagic = "ustar ";
inline constexpr std::string_view kGnuVersion = " \0";
inline constexpr std::string_view kPosixMagic{"ustar\0", 6};

// The member that carries the next member's long path.
inline constexpr char kGnuLongName = 'L';
inline constexpr std::string_view kGnuLongNameMemberName = "././@LongLink";

inline std::string_view field(std::string_view header, Field f) {
    return header.substr(f.offset, f.length);
}

// The bytes a member's data takes, padded to whole blocks.
inline uint64_t padded(uint64_t size) {
    return (size + kBlock - 1) / kBlock * kBlock;
}

// The sum of the header's bytes with the checksum field counted as blanks,
// with bytes taken as unsigned and, as some old writers did, as signed.
struct Checksums {
    uint64_t unsigned_sum;
    int64_t signed_sum;
};
Checksums header_checksums(std::string_view header);

// A numeric field: octal digits between optional blanks and NULs, or
// GNU's base-256 form (first byte 0x80, then the number big-endian).
// Nothing for a negative, malformed or oversized number.
std::optional<uint64_t> read_number(std::string_view field);

} // namespace tevo::stdlib::archive::tar
