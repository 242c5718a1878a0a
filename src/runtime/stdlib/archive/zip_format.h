#pragma once

// The records of the zip format that our reader and writer share: their
// signatures, fixed sizes and the markers of ZIP64 fields.

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::stdlib::archive::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kZip64EndSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kLargestComment = 0xFFFF;

inline constexpr uint16_t kZip64ExtraId = 0x0001;
// A classic field holding its largest value says the ZIP64 field counts.
inline constexpr uint32_t kMarker32 = 0xFFFFFFFF;
inline constexpr uint16_t kMarker16 = 0xFFFF;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagUtf8Name = 0x0800;
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

// A name without flag bit 11 is code page 437.
std::string cp437_to_utf8(std::string_view bytes);

} // namespace tevo::stdlib::archive::zip
