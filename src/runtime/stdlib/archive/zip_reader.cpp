// Reading zip archives from the central directory: classic and ZIP64 end
// records, stored and deflated members, CRC-32 checked. The sizes the
// directory declares are checked against the bytes present and against the
// decode budget before anything is inflated, and no member may inflate past
// its declared size, so overlapping or lying members cannot claim memory.

#include "runtime/platform/paths.h"
#include "runtime/stdlib/archive/byte_order.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/deflate.h"
#include "runtime/stdlib/archive/zip_format.h"

#include <fmt/format.h>

namespace tevo::stdlib::archive {

using namespace zip;

namespace {

// The most deflate can expand: 258 bytes for every two bits.
constexpr uint64_t kLargestDeflateRatio = 1032;

// For bytes that break the format; archives that use something this reader does not handle go
// through unsupported() instead. Both end in decode_failed, so only the text tells them apart.
TevoCoreError invalid(std::string_view what) {
    return decode_failed(fmt::format("invalid Zip archive: {}", what));
}

TevoCoreError unsupported(std::string_view what) {
    return decode_failed(fmt::format("unsupported Zip archive: {}", what));
}

TevoCoreError multi_disk() {
    return unsupported("Support for multi-disk files is not implemented");
}

// Where the central directory lies. Once read_directory returns one, offset and size lie inside
// the archive and count is at most size / 46, which read_members relies on for its substr and its
// reserve.
struct Directory {
    uint64_t count;
    uint64_t offset;
    uint64_t size;
};

// One central directory record. The sizes and the offset are 64 bits wide so that ZIP64 values can
// replace the 32-bit ones. The local header's own sizes and CRC-32 are never consulted.
struct Member {
    std::string name;
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint64_t compressed_size;
    uint64_t size;
    uint64_t offset;
};

// The end record, searched backwards over the longest comment it may have.
std::optional<size_t> find_end_record(std::string_view bytes) {
    // Keeps the subtraction below from wrapping around.
    if (bytes.size() < kEndSize)
        return std::nullopt;
    size_t last = bytes.size() - kEndSize;
    // With 100000 bytes, last is 99978 and first is 34443. With 22 bytes both are 0, and the loop
    // still tries offset 0 because it compares before it decrements.
    size_t first = last > kLargestComment ? last - kLargestComment : 0;
    // A signature counts only if the comment length stored after it fits in the remaining bytes,
    // so a chance match whose length runs past the end is passed over. Bytes after the comment are
    // tolerated.
    for (size_t at = last + 1; at-- > first;)
        if (read_u32(bytes, at) == kEndSignature &&
            at + kEndSize + read_u16(bytes, at + 20) <= bytes.size())
            return at;
    return std::nullopt;
}

Result<Directory> read_directory(std::string_view bytes) {
    std::optional<size_t> end = find_end_record(bytes);
    if (!end)
        return invalid("Could not find central directory end");
    uint64_t disk = read_u16(bytes, *end + 4);
    uint64_t directory_disk = read_u16(bytes, *end + 6);
    uint64_t on_this_disk = read_u16(bytes, *end + 8);
    Directory directory{read_u16(bytes, *end + 10), read_u32(bytes, *end + 16),
                        read_u32(bytes, *end + 12)};
    // A ZIP64 locator sits directly before the end record. When one is there, its record replaces
    // all the classic values, whether or not they hold markers.
    if (*end >= kZip64LocatorSize &&
        read_u32(bytes, *end - kZip64LocatorSize) == kZip64LocatorSignature) {
        size_t locator = *end - kZip64LocatorSize;
        uint64_t record = read_u64(bytes, locator + 8);
        if (read_u32(bytes, locator + 4) != 0 || read_u32(bytes, locator + 16) > 1)
            return multi_disk();
        // The order matters: record > locator is ruled out first so that the subtraction cannot
        // wrap, and the 56 bytes of room keep the fixed-offset reads below inside the archive.
        if (record > locator || locator - record < kZip64EndSize ||
            read_u32(bytes, record) != kZip64EndSignature)
            return invalid("Invalid Zip64 end of central directory record");
        disk = read_u32(bytes, record + 16);
        directory_disk = read_u32(bytes, record + 20);
        on_this_disk = read_u64(bytes, record + 24);
        directory = {read_u64(bytes, record + 32), read_u64(bytes, record + 48),
                     read_u64(bytes, record + 40)};
    }
    if (disk != 0 || directory_disk != 0 || on_this_disk != directory.count)
        return multi_disk();
    // Subtracting from bytes.size() instead of adding offset and size avoids 64-bit overflow. A
    // record takes at least 46 bytes, so a directory of 100 bytes may claim 2 members but not 3.
    if (directory.offset > bytes.size() || directory.size > bytes.size() - directory.offset ||
        directory.count > directory.size / kCentralHeaderSize)
        return invalid("Invalid central directory size or offset");
    return directory;
}

// Replaces the classic fields that hold a marker with the values of the
// ZIP64 extra field, in the order the format lays them out.
Result<void> apply_zip64_extra(std::string_view extra, Member& member) {
    bool wants_size = member.size == kMarker32;
    bool wants_compressed = member.compressed_size == kMarker32;
    bool wants_offset = member.offset == kMarker32;
    // Without a marker the extra field is not parsed, so a malformed one does not fail the member.
    if (!wants_size && !wants_compressed && !wants_offset)
        return {};
    while (extra.size() >= 4) {
        uint16_t id = read_u16(extra, 0);
        uint16_t length = read_u16(extra, 2);
        if (length > extra.size() - 4)
            break;
        std::string_view body = extra.substr(4, length);
        extra.remove_prefix(4 + length);
        if (id != kZip64ExtraId)
            continue;
        // The body holds only the marked fields, packed without gaps. With size and offset marked,
        // needed is 16: size is read at byte 0 and offset at byte 8. A longer body is accepted and
        // its tail ignored.
        size_t needed = 8 * (wants_size + wants_compressed + wants_offset);
        if (body.size() < needed)
            break;
        size_t at = 0;
        // The pairs hold pointers, so the copy bound in each round still writes into member.
        for (auto [wanted, field] : {std::pair{wants_size, &member.size},
                                     std::pair{wants_compressed, &member.compressed_size},
                                     std::pair{wants_offset, &member.offset}}) {
            if (wanted) {
                *field = read_u64(body, at);
                at += 8;
            }
        }
        return {};
    }
    return invalid("Missing or bad Zip64 extra field");
}

// Walks the records with rest always starting at the next one. It fails when count promises more
// records than are present; bytes left after the last record are ignored.
Result<std::vector<Member>> read_members(std::string_view bytes, const Directory& directory) {
    std::vector<Member> members;
    members.reserve(directory.count);
    std::string_view rest = bytes.substr(directory.offset, directory.size);
    for (uint64_t i = 0; i < directory.count; ++i) {
        if (rest.size() < kCentralHeaderSize || read_u32(rest, 0) != kCentralHeaderSignature)
            return invalid("Invalid central directory header");
        size_t name_length = read_u16(rest, 28);
        size_t extra_length = read_u16(rest, 30);
        size_t comment_length = read_u16(rest, 32);
        // Three 16-bit lengths cannot overflow this sum. A 5-byte name without extra field or
        // comment gives 51, the distance to the next record.
        size_t record_size = kCentralHeaderSize + name_length + extra_length + comment_length;
        if (record_size > rest.size())
            return invalid("Invalid central directory header");
        Member member;
        member.flags = read_u16(rest, 8);
        member.method = read_u16(rest, 10);
        member.crc = read_u32(rest, 16);
        member.compressed_size = read_u32(rest, 20);
        member.size = read_u32(rest, 24);
        member.offset = read_u32(rest, 42);
        std::string_view name = rest.substr(kCentralHeaderSize, name_length);
        member.name =
            (member.flags & kFlagUtf8Name) ? platform::display_path(name) : cp437_to_utf8(name);
        TRY(apply_zip64_extra(rest.substr(kCentralHeaderSize + name_length, extra_length), member));
        members.push_back(std::move(member));
        rest.remove_prefix(record_size);
    }
    return members;
}

// decode_zip skips such members: they are not counted against the budget, read or returned.
bool is_directory(const Member& member) {
    return member.name.ends_with('/') || member.name.ends_with('\\');
}

// The member's stored bytes, found through its local header.
Result<std::string_view> stored_bytes(std::string_view bytes, const Member& member) {
    if (member.offset > bytes.size() || bytes.size() - member.offset < kLocalHeaderSize ||
        read_u32(bytes, member.offset) != kLocalHeaderSignature)
        return invalid("Invalid local file header");
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so the start must be computed from these. Offset 0 with a 5-byte name and no extra field
    // gives 35.
    uint64_t start = member.offset + kLocalHeaderSize + read_u16(bytes, member.offset + 26) +
                     read_u16(bytes, member.offset + 28);
    if (start > bytes.size() || member.compressed_size > bytes.size() - start)
        return invalid("Member data runs past the end of the archive");
    return bytes.substr(start, member.compressed_size);
}

Result<std::string> inflate_member(std::string_view stream, uint64_t size) {
    // Negative window bits make zlib expect raw deflate data, without a zlib header or checksum,
    // as zip stores it.
    InflateStream inflater(-MAX_WBITS);
    if (!inflater.ready())
        return decode_failed("inflate could not start");
    // Inflated in place, with one byte of room past the declared size to
    // show a member that lies about it. No valid stream can give more than
    // the largest ratio allows, so a lying member gets no more room.
    std::string data(std::min(size, stream.size() * kLargestDeflateRatio + 1024) + 1, '\0');
    // A 10-byte stream gets at most 10 * 1032 + 1024 + 1 = 11345 bytes of room, however large a
    // size it declares.
    char* next = data.data();
    size_t room = data.size();
    for (;;) {
        // step moves stream, next and room along; the saved values show whether a call made
        // progress.
        size_t stream_before = stream.size();
        size_t room_before = room;
        int status = inflater.step(stream, next, room);
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only says that zlib could not go on, so the two checks below find out
        // whether output room or input ran out.
        if (status != Z_OK && status != Z_BUF_ERROR)
            return invalid(fmt::format("Corrupt deflate stream: {}", inflater.message("bad data")));
        if (room == 0)
            return invalid("Member is larger than its declared size");
        if (room == room_before && stream.size() == stream_before)
            return invalid("Compressed data ends early");
    }
    data.resize(static_cast<size_t>(next - data.data()));
    // A stream can end exactly in the spare byte, which leaves the loop before the room check and
    // is caught here.
    if (data.size() != size)
        return invalid(data.size() > size ? "Member is larger than its declared size"
                                          : "Member size differs from its declared size");
    return data;
}

Result<std::string> read_member(std::string_view bytes, const Member& member) {
    if (member.flags & kFlagEncrypted)
        return unsupported("Password required to decrypt file");
    if (member.method != kMethodStored && member.method != kMethodDeflated)
        return unsupported("Compression method not supported");
    std::string_view stored = TRY(stored_bytes(bytes, member));
    std::string data;
    if (member.method == kMethodStored) {
        // A stored member is not compressed, so its two declared sizes must agree.
        if (stored.size() != member.size)
            return invalid("Member size differs from its declared size");
        data.assign(stored);
    } else {
        data = TRY(inflate_member(stored, member.size));
    }
    // The CRC-32 covers the uncompressed bytes, so one check after both branches serves either
    // method.
    if (crc32_of(data) != member.crc)
        return invalid("Invalid checksum");
    return data;
}

} // namespace

// One bad member fails the whole decode, with no partial list. Entries keep the directory's order,
// and duplicate names are all returned.
Result<std::vector<ArchiveEntry>> decode_zip(std::string_view bytes, DecodeBudget& budget) {
    Directory directory = TRY(read_directory(bytes));
    std::vector<Member> members = TRY(read_members(bytes, directory));
    // Summed without overflow: each size is checked against what is left.
    uint64_t declared = 0;
    for (const Member& member : members) {
        if (is_directory(member))
            continue;
        // declared never exceeds remaining(), so the subtraction cannot wrap. With 100 bytes
        // remaining and sizes 60 and 50, the second fails because 50 > 40.
        if (member.size > budget.remaining() - declared)
            return budget.exceeded();
        declared += member.size;
    }
    TRY(budget.take(declared));
    std::vector<ArchiveEntry> entries;
    for (Member& member : members) {
        if (is_directory(member))
            continue;
        std::string data = TRY(read_member(bytes, member));
        entries.push_back(ArchiveEntry{std::move(member.name), std::move(data)});
    }
    return entries;
}

} // namespace tevo::stdlib::archive
