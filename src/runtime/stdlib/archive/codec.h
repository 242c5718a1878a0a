#pragma once

// Archives as whole byte buffers in memory, turned into ordered lists of
// members and back. Nothing here touches the file system: member paths are
// data, kept as stored (".." and absolute paths included), and no member is
// ever written anywhere.

#include "common/result.h"
#include "runtime/stdlib/archive/formats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::archive {

// One member: its path (absent for a gzip or bzip2 stream without a name)
// and its bytes.
struct ArchiveEntry {
    std::optional<std::string> path;
    std::string data;
};

// How many bytes one decoding call may produce by decompression, over every
// member and every layer, so that a small input cannot claim unbounded
// memory. Each decompressor takes what it produces from the one budget.
inline constexpr uint64_t kDecodedBytesLimit = uint64_t{1} << 30;

class DecodeBudget {
public:
    explicit DecodeBudget(uint64_t limit = kDecodedBytesLimit)
        : m_limit(limit), m_remaining(limit) {}

    uint64_t remaining() const { return m_remaining; }
    // Takes `bytes` from what is left, or fails naming the limit.
    Result<void> take(uint64_t bytes);
    // "Archive decode failed: decompressed data exceeds the limit of {} bytes".
    TevoCoreError exceeded() const;

private:
    uint64_t m_limit;
    uint64_t m_remaining;
};

// "Archive decode failed: {description}" and "Archive encode failed: {description}".
TevoCoreError decode_failed(std::string_view description);
TevoCoreError encode_failed(std::string_view description);
// "Archive.encode requires path".
TevoCoreError path_required();

// The members of an archive in one of the six formats, in archive order.
// A gz member gets the name its header stores, else `default_name`; a bz2
// member always gets `default_name`.
Result<std::vector<ArchiveEntry>> decode_archive(std::string_view bytes, ArchiveFormat format,
                                                 std::optional<std::string> default_name,
                                                 DecodeBudget budget = DecodeBudget());

// The archive holding `entries` in this order.
Result<std::string> encode_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries);

// The containers and the compressors, one by one.
Result<std::vector<ArchiveEntry>> decode_zip(std::string_view bytes, DecodeBudget& budget);
Result<std::string> encode_zip(const std::vector<ArchiveEntry>& entries);
Result<std::vector<ArchiveEntry>> decode_tar(std::string_view bytes);
Result<std::string> encode_tar(const std::vector<ArchiveEntry>& entries);

struct Gunzipped {
    std::string data;
    std::optional<std::string> name; // the first header's FNAME, when not empty
};
// Every member of a gzip file (concatenated members decode whole, as the
// gzip program reads them); trailing bytes that start no member are ignored.
Result<Gunzipped> gunzip_bytes(std::string_view bytes, DecodeBudget& budget);
// One gzip member with a header written field by field: FNAME only when a
// name is given, MTIME 0, OS 255, body at deflate level 6.
Result<std::string> gzip_bytes(std::string_view data, std::optional<std::string_view> name);
// Every stream of a bzip2 file, in the same way.
Result<std::string> bunzip2_bytes(std::string_view bytes, DecodeBudget& budget);
// One bzip2 stream, 900 000-byte blocks, work factor 30.
Result<std::string> bzip2_bytes(std::string_view data);

// At most the first `count` bytes that decompressing would give, for format
// detection: nothing past them is inflated.
Result<std::string> gunzip_prefix(std::string_view bytes, size_t count);
Result<std::string> bunzip2_prefix(std::string_view bytes, size_t count);

} // namespace tevo::stdlib::archive
