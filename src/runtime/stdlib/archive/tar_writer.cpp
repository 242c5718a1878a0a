// Writing tar archives in GNU form: fixed mode, owner and time, so that the
// same entries always give the same bytes; long paths through 'L' members.

#include "common/utf8.h"
#include "runtime/stdlib/archive/byte_sink.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/tar_header.h"

#include <charconv>
#include <cstring>
#include <fmt/format.h>

namespace tevo::stdlib::archive {

using namespace tar;

namespace {

// One digit short of the field, whose last byte stays NUL from the zeroed header; the time below
// is laid out the same way.
constexpr std::string_view kMode644 = "0000644";
constexpr std::string_view kZeroTime = "00000000000";
// The largest size that 11 octal digits hold; larger ones go base-256.
constexpr uint64_t kLargestOctalSize = (uint64_t{1} << 33) - 1;

// Copies no closing NUL and cuts text that is too long. A name of exactly 100 bytes therefore
// fills its field to the end.
void put_text(char* header, Field f, std::string_view text) {
    std::memcpy(header + f.offset, text.data(), std::min(text.size(), f.length));
}

// Size 5 is stored as "00000000005" with the NUL already in the twelfth byte.
void put_size(char* header, uint64_t size) {
    char* at = header + kSize.offset;
    if (size <= kLargestOctalSize) {
        char digits[11];
        // The limit above keeps the result within 11 digits, so the conversion has room and 11 -
        // count cannot go below zero.
        auto end = std::to_chars(digits, digits + sizeof digits, size, 8).ptr;
        size_t count = static_cast<size_t>(end - digits);
        std::memset(at, '0', 11 - count);
        std::memcpy(at + 11 - count, digits, count);
        return;
    }
    // The marker byte, then the number in the other 11 bytes, filled from the last one backwards.
    // 2^33 puts 2 in byte 7 of the field and 0 in the rest after the marker.
    at[0] = static_cast<char>(0x80);
    for (size_t i = kSize.length - 1; i >= 1; --i, size >>= 8)
        at[i] = static_cast<char>(size & 0xFF);
}

// Writes a GNU header for a member of `size` bytes.
Result<void> put_header(ByteSink& sink, std::string_view name, uint64_t size, char type) {
    // The zero fill matters: fields not set below, such as the owner's, stay NUL, and so do the
    // closing bytes of those that are set.
    char header[kBlock] = {};
    put_text(header, kName, name);
    put_text(header, kMode, kMode644);
    put_size(header, size);
    put_text(header, kMtime, kZeroTime);
    header[kTypeFlag] = type;
    put_text(header, kMagic, kGnuMagic);
    // The constant's view stops at the NUL in its literal, so only the blank is copied; the second
    // byte is already zero.
    put_text(header, kVersion, kGnuVersion);
    // Six octal digits, a NUL and a blank.
    uint64_t sum = header_checksums(std::string_view(header, kBlock)).unsigned_sum;
    // Made last because it covers the other fields. The sum is at most 504 * 255 + 256 = 128776,
    // below 8^6 = 262144, so six digits are enough.
    std::string checksum = fmt::format("{:06o}", sum);
    checksum.push_back('\0');
    checksum.push_back(' ');
    put_text(header, kChecksum, checksum);
    return sink.write(std::string_view(header, kBlock));
}

constexpr char kZeroBlock[kBlock] = {};

// Fills up the last block: 700 bytes are followed by 324 zeros, and a whole number of blocks by
// none. The padding is always shorter than kZeroBlock.
Result<void> put_data(ByteSink& sink, std::string_view data) {
    TRY(sink.write(data));
    return sink.write(std::string_view(kZeroBlock, padded(data.size()) - data.size()));
}

// The path as stored: relative, without "." or empty components and
// without "..", long or short alike.
Result<std::string> member_path(std::string_view path) {
    if (path.starts_with('/'))
        return encode_failed(fmt::format("path '{}' is absolute", path));
    if (path.find('\0') != std::string_view::npos)
        return encode_failed("a path cannot hold a NUL byte");
    std::string stored;
    size_t start = 0;
    // "a//./b" is stored as "a/b". When no slash is left, end is the path's size and start moves
    // one past it, which ends the loop.
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // Refused rather than resolved, so even "a/../b" fails.
        if (component == "..")
            return encode_failed(fmt::format("path '{}' has a '..' component", path));
        if (!stored.empty())
            stored.push_back('/');
        stored.append(component);
    }
    // Reached by paths such as "." or "./", whose components were all dropped.
    if (stored.empty())
        return encode_failed(fmt::format("path '{}' names no file", path));
    return stored;
}

// At most `limit` bytes of the text, never splitting a character.
std::string_view cut_at_character(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[limit] is the first byte left out. If a two-byte character lies at 99 and 100 and the
    // limit is 100, byte 100 is a continuation, so the cut moves back to 99.
    while (limit > 0 && !utf8::starts_scalar(text[limit]))
        --limit;
    return text.substr(0, limit);
}

} // namespace

// An upper bound, since it measures paths as given and member_path can only shorten them. A
// 120-byte path with 700 bytes of data counts 512 + 1024 + 512 + 512 = 2560, and the end marker
// adds 1024.
size_t tar_size(const std::vector<ArchiveEntry>& entries) {
    size_t total = 2 * kBlock;
    for (const ArchiveEntry& entry : entries) {
        size_t path = entry.path ? entry.path->size() : 0;
        total += kBlock + padded(entry.data.size()) +
                 (path >= kName.length ? kBlock + padded(path + 1) : 0);
    }
    return total;
}

// Entries go to the sink one by one, so when a later path is refused the sink already holds the
// members before it.
Result<void> encode_tar_into(const std::vector<ArchiveEntry>& entries, ByteSink& sink) {
    for (const ArchiveEntry& entry : entries) {
        if (!entry.path || entry.path->empty())
            return path_required();
        std::string path = TRY(member_path(*entry.path));
        // A path of exactly 100 bytes would leave no room for a NUL, so it goes through an 'L'
        // member too; 99 is the longest that does not.
        if (path.size() >= kName.length) {
            std::string long_name = path;
            long_name.push_back('\0');
            // The size includes the closing NUL, and this member must come directly before the one
            // it names.
            TRY(put_header(sink, kGnuLongNameMemberName, long_name.size(), kGnuLongName));
            TRY(put_data(sink, long_name));
        }
        // For a long path this name is only a shortened stand-by. Type NUL marks a regular file,
        // as '0' does.
        TRY(put_header(sink, cut_at_character(path, kName.length), entry.data.size(), '\0'));
        TRY(put_data(sink, entry.data));
    }
    // Two zero blocks mark the end of the archive; they are written even when there are no
    // entries.
    TRY(sink.write(std::string_view(kZeroBlock, kBlock)));
    return sink.write(std::string_view(kZeroBlock, kBlock));
}

Result<std::string> encode_tar(const std::vector<ArchiveEntry>& entries) {
    std::string out;
    out.reserve(tar_size(entries));
    StringSink sink(out);
    // On failure the partly filled string is dropped and only the error is returned.
    TRY(encode_tar_into(entries, sink));
    return out;
}

} // namespace tevo::stdlib::archive
