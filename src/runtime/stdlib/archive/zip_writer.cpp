// Writing zip archives: every member deflated at level 6 with fixed
// metadata (1980-01-01, Unix mode 0644, made by 4.6 on Unix), sizes and
// CRC-32 in the local header rather than a data descriptor, no extra
// fields; ZIP64 records only where an offset or the member count
// overflows its classic field.

#include "runtime/stdlib/archive/byte_order.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/deflate.h"
#include "runtime/stdlib/archive/zip_format.h"

#include <algorithm>

namespace tevo::stdlib::archive {

using namespace zip;

namespace {

constexpr uint16_t kMadeByUnix46 = (3 << 8) | 46;
constexpr uint16_t kNeeded20 = 20;
constexpr uint16_t kNeededZip64 = 45;
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = 0x0021; // 1980-01-01
constexpr uint32_t kUnixRegularFile644 = 0100644u << 16;
constexpr uint64_t kLargestMember = kMarker32;

struct WrittenMember {
    std::string_view name;
    uint16_t flags;
    uint32_t crc;
    uint64_t compressed_size;
    uint64_t size;
    uint64_t offset;

    bool offset_overflows() const { return offset >= kMarker32; }
    uint16_t needed() const { return offset_overflows() ? kNeededZip64 : kNeeded20; }
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The fields from "version needed" to "uncompressed size", shared by the
// local and the central header.
void put_common_fields(std::string& out, const WrittenMember& member) {
    put_u16(out, member.needed());
    put_u16(out, member.flags);
    put_u16(out, kMethodDeflated);
    put_u16(out, kDosTime);
    put_u16(out, kDosDate);
    put_u32(out, member.crc);
    put_u32(out, static_cast<uint32_t>(member.compressed_size));
    put_u32(out, static_cast<uint32_t>(member.size));
}

// The local header, the deflated data, and then the CRC-32 and sizes
// written back into the header.
Result<WrittenMember> put_member(std::string& out, const ArchiveEntry& entry) {
    if (!entry.path || entry.path->empty())
        return path_required();
    if (entry.data.size() > kLargestMember)
        return encode_failed("Large file option has not been set");
    WrittenMember member{*entry.path, 0, 0, 0, entry.data.size(), out.size()};
    member.flags = is_ascii(member.name) ? 0 : kFlagUtf8Name;
    put_u32(out, kLocalHeaderSignature);
    size_t common_at = out.size();
    put_common_fields(out, member);
    put_u16(out, static_cast<uint16_t>(member.name.size()));
    put_u16(out, 0); // extra field length
    out.append(member.name);
    size_t data_at = out.size();
    Deflater deflater;
    TRY(deflater.add(entry.data, out));
    TRY(deflater.finish(out));
    member.compressed_size = out.size() - data_at;
    if (member.compressed_size > kLargestMember)
        return encode_failed("Large file option has not been set");
    member.crc = crc32_of(entry.data);
    std::string fields;
    put_common_fields(fields, member);
    out.replace(common_at, fields.size(), fields);
    return member;
}

void put_central_header(std::string& out, const WrittenMember& member) {
    put_u32(out, kCentralHeaderSignature);
    put_u16(out, kMadeByUnix46);
    put_common_fields(out, member);
    put_u16(out, static_cast<uint16_t>(member.name.size()));
    put_u16(out, member.offset_overflows() ? 12 : 0);
    put_u16(out, 0); // comment length
    put_u16(out, 0); // disk number start
    put_u16(out, 0); // internal attributes
    put_u32(out, kUnixRegularFile644);
    put_u32(out, static_cast<uint32_t>(std::min<uint64_t>(member.offset, kMarker32)));
    out.append(member.name);
    if (member.offset_overflows()) {
        put_u16(out, kZip64ExtraId);
        put_u16(out, 8);
        put_u64(out, member.offset);
    }
}

void put_end_records(std::string& out, uint64_t count, uint64_t directory_offset) {
    uint64_t directory_size = out.size() - directory_offset;
    if (count > kMarker16 || directory_offset >= kMarker32 || directory_size >= kMarker32) {
        uint64_t record = out.size();
        put_u32(out, kZip64EndSignature);
        put_u64(out, kZip64EndSize - 12);
        put_u16(out, kMadeByUnix46);
        put_u16(out, kNeededZip64);
        put_u32(out, 0); // this disk
        put_u32(out, 0); // the directory's disk
        put_u64(out, count);
        put_u64(out, count);
        put_u64(out, directory_size);
        put_u64(out, directory_offset);
        put_u32(out, kZip64LocatorSignature);
        put_u32(out, 0);
        put_u64(out, record);
        put_u32(out, 1); // disks in all
    }
    uint16_t classic_count = static_cast<uint16_t>(std::min<uint64_t>(count, kMarker16));
    put_u32(out, kEndSignature);
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, classic_count);
    put_u16(out, classic_count);
    put_u32(out, static_cast<uint32_t>(std::min<uint64_t>(directory_size, kMarker32)));
    put_u32(out, static_cast<uint32_t>(std::min<uint64_t>(directory_offset, kMarker32)));
    put_u16(out, 0); // comment length
}

} // namespace

Result<std::string> encode_zip(const std::vector<ArchiveEntry>& entries) {
    // Room for the worst case of every member, so the buffer never moves.
    size_t estimate = kEndSize + kZip64EndSize + kZip64LocatorSize;
    for (const ArchiveEntry& entry : entries) {
        size_t name = entry.path ? entry.path->size() : 0;
        estimate += kLocalHeaderSize + kCentralHeaderSize + 12 + 2 * name + entry.data.size() +
                    entry.data.size() / 1000 + 64;
    }
    std::string out;
    out.reserve(estimate);
    std::vector<WrittenMember> written;
    written.reserve(entries.size());
    for (const ArchiveEntry& entry : entries)
        written.push_back(TRY(put_member(out, entry)));
    uint64_t directory_offset = out.size();
    for (const WrittenMember& member : written)
        put_central_header(out, member);
    put_end_records(out, written.size(), directory_offset);
    return out;
}

} // namespace tevo::stdlib::archive
