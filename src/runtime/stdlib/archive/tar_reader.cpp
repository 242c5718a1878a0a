// Reading tar archives: ustar, GNU (long names through 'L' members) and
// pax (extended headers). Only regular files become entries; every size is
// checked against the bytes actually present before anything is copied.

#include "runtime/platform/paths.h"
#include "runtime/stdlib/archive/byte_source.h"
#include "runtime/stdlib/archive/tar_header.h"

#include <algorithm>
#include <charconv>

namespace tevo::stdlib::archive {

using namespace tar;

namespace {

// What metadata members say about the member that follows them.
struct Pending {
    std::optional<std::string> long_name;
    std::optional<std::string> pax_path;
    std::optional<uint64_t> pax_size;
};

bool all_zero(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

std::string_view until_nul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// Link, device, directory and FIFO members carry no data, whatever their
// size field says.
bool carries_data(char type) {
    return type < '1' || type > '6';
}

// The records of a pax extended header: "{length} {key}={value}\n" each.
Result<void> read_pax_records(std::string_view data, Pending& pending) {
    while (!data.empty()) {
        if (all_zero(data))
            break;
        size_t blank = data.find(' ');
        uint64_t length = 0;
        auto [end, error] =
            std::from_chars(data.data(), data.data() + std::min(blank, data.size()), length);
        if (blank == std::string_view::npos || error != std::errc() || end != data.data() + blank ||
            length <= blank + 1 || length > data.size() || data[length - 1] != '\n')
            return decode_failed("invalid pax extended header");
        std::string_view record = data.substr(blank + 1, length - blank - 2);
        data.remove_prefix(length);
        size_t equals = record.find('=');
        if (equals == std::string_view::npos)
            return decode_failed("invalid pax extended header");
        std::string_view key = record.substr(0, equals);
        std::string_view value = record.substr(equals + 1);
        if (key == "path") {
            pending.pax_path = std::string(value);
        } else if (key == "size") {
            uint64_t size = 0;
            auto [size_end, size_error] =
                std::from_chars(value.data(), value.data() + value.size(), size);
            if (size_error != std::errc() || size_end != value.data() + value.size())
                return decode_failed("invalid size in pax extended header");
            pending.pax_size = size;
        }
    }
    return {};
}

// The member's path as its header alone gives it: the name field, after
// the POSIX prefix field when that is set.
std::string header_path(std::string_view header) {
    std::string_view name = until_nul(field(header, kName));
    if (field(header, kMagic) != kPosixMagic)
        return std::string(name);
    std::string_view prefix = until_nul(field(header, kPrefix));
    if (prefix.empty())
        return std::string(name);
    std::string path(prefix);
    path.push_back('/');
    path.append(name);
    return path;
}

constexpr size_t kSkipChunk = size_t{1} << 18;

// Passes over `count` bytes, or as many as there are.
Result<void> skip(ByteSource& source, uint64_t count) {
    while (count > 0) {
        std::string_view chunk =
            TRY(source.next(static_cast<size_t>(std::min<uint64_t>(count, kSkipChunk))));
        if (chunk.empty())
            break;
        count -= chunk.size();
    }
    return {};
}

} // namespace

Result<std::vector<ArchiveEntry>> decode_tar_from(ByteSource& source) {
    constexpr std::string_view kShort = "member data runs past the end of the archive";
    std::vector<ArchiveEntry> entries;
    Pending pending;
    for (;;) {
        // A whole block, or fewer bytes where the data ends.
        std::string header = TRY(read_prefix(source, kBlock));
        if (all_zero(header))
            break; // the end marker, or the end of the data
        if (header.size() < kBlock)
            return decode_failed("archive ends inside a header");
        std::optional<uint64_t> stored = read_number(field(header, kChecksum));
        Checksums sums = header_checksums(header);
        if (!stored ||
            (*stored != sums.unsigned_sum && static_cast<int64_t>(*stored) != sums.signed_sum))
            return decode_failed("archive header checksum mismatch");

        char type = header[kTypeFlag];
        bool metadata = type == kGnuLongName || type == 'K' || type == 'x' || type == 'g';
        std::optional<uint64_t> size = read_number(field(header, kSize));
        if (!metadata && pending.pax_size)
            size = pending.pax_size;
        if (!size)
            return decode_failed("invalid size field in archive header");
        uint64_t data_size = carries_data(type) ? *size : 0;
        TRY(source.expect(data_size));

        bool regular = type == '0' || type == '\0';
        bool wanted = regular || type == kGnuLongName || type == 'x';
        std::string data;
        if (wanted) {
            data.reserve(data_size);
            TRY(source.append(data, data_size, kShort));
        } else {
            TRY(skip(source, data_size));
        }
        TRY(skip(source, padded(data_size) - data_size));

        if (type == kGnuLongName) {
            pending.long_name = std::string(until_nul(data));
        } else if (type == 'x') {
            TRY(read_pax_records(data, pending));
        } else if (!metadata) {
            if (regular) {
                std::string path = pending.pax_path    ? std::move(*pending.pax_path)
                                   : pending.long_name ? std::move(*pending.long_name)
                                                       : header_path(header);
                entries.push_back(ArchiveEntry{platform::display_path(path), std::move(data)});
            }
            pending = Pending();
        }
    }
    TRY(source.finish());
    return entries;
}

Result<std::vector<ArchiveEntry>> decode_tar(std::string_view bytes) {
    BufferSource source(bytes);
    return decode_tar_from(source);
}

} // namespace tevo::stdlib::archive
