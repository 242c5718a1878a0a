/*
 * Maps an archive format to the calls that decode or encode it, and holds the byte budget and
 * error constructors the codecs share. One budget is passed by reference to the zip, gzip and
 * bzip2 decoders, so a call's decompressed output counts against a single limit. For compressed
 * tars, decoding pulls members from a decompressing source, while encoding pushes tar bytes into a
 * compressing sink and then closes it. The gz and bz2 formats hold a single entry, so encoding
 * refuses any other number.
 */
#include "runtime/stdlib/archive/codec.h"

#include "runtime/stdlib/archive/byte_sink.h"
#include "runtime/stdlib/archive/byte_source.h"
#include "runtime/stdlib/archive/paths.h"

#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

TevoCoreError unsupported_format(ArchiveFormat format) {
    return TevoCoreError::thrown(
        fmt::format("Unsupported archive format '{}'", format_name(format)));
}

// Zero entries fail just as two do. The pointer refers into the caller's vector and is valid only
// while that is unchanged.
Result<const ArchiveEntry*> only_entry(ArchiveFormat format,
                                       const std::vector<ArchiveEntry>& entries) {
    if (entries.size() != 1)
        return TevoCoreError::thrown(fmt::format(
            "Archive.encode with format '{}' expects exactly one entry", format_name(format)));
    return &entries.front();
}

// Takes ownership of the sink, so when encoding fails the partial output is dropped with it.
// `close` must come last, as it writes the end of the compressed stream.
Result<std::string> compressed_tar(const std::vector<ArchiveEntry>& entries,
                                   std::unique_ptr<CompressingSink> sink) {
    TRY(encode_tar_into(entries, *sink));
    return sink->close();
}

std::vector<ArchiveEntry> single_entry(std::string data, std::optional<std::string> path) {
    std::vector<ArchiveEntry> entries;
    // Moved in with push_back because a braced initializer list would copy the data.
    entries.push_back(ArchiveEntry{std::move(path), std::move(data)});
    return entries;
}

} // namespace

// Comparing before subtracting keeps the unsigned counter from wrapping. With a limit of 100 and
// 60 taken, a request for 50 fails and leaves 40, and a request for 40 then succeeds.
Result<void> DecodeBudget::take(uint64_t bytes) {
    if (bytes > m_remaining)
        return exceeded();
    m_remaining -= bytes;
    return {};
}

// Names the whole limit, not what was left when the request failed.
TevoCoreError DecodeBudget::exceeded() const {
    return decode_failed(fmt::format("decompressed data exceeds the limit of {} bytes", m_limit));
}

TevoCoreError decode_failed(std::string_view description) {
    return TevoCoreError::thrown(fmt::format("Archive decode failed: {}", description));
}

TevoCoreError encode_failed(std::string_view description) {
    return TevoCoreError::thrown(fmt::format("Archive encode failed: {}", description));
}

TevoCoreError path_required() {
    return TevoCoreError::thrown("Archive.encode requires path");
}

// The budget is this call's own copy, and it outlives the sources below that refer to it.
Result<std::vector<ArchiveEntry>> decode_archive(std::string_view bytes, ArchiveFormat format,
                                                 std::optional<std::string> default_name,
                                                 DecodeBudget budget) {
    switch (format) {
    case ArchiveFormat::zip: return decode_zip(bytes, budget);
    // Plain tar decompresses nothing, so it takes no budget.
    case ArchiveFormat::tar: return decode_tar(bytes);
    // Read member by member as the stream decompresses: the whole tar is
    // never held at once.
    case ArchiveFormat::tar_gz: return decode_tar_from(*gunzip_source(bytes, budget));
    case ArchiveFormat::tar_bz2: return decode_tar_from(*bunzip2_source(bytes, budget));
    case ArchiveFormat::gz: {
        Gunzipped gunzipped = TRY(gunzip_bytes(bytes, budget));
        return single_entry(std::move(gunzipped.data),
                            gunzipped.name ? std::move(gunzipped.name) : std::move(default_name));
    }
    case ArchiveFormat::bz2:
        return single_entry(TRY(bunzip2_bytes(bytes, budget)), std::move(default_name));
    case ArchiveFormat::auto_detect: break;
    }
    // auto_detect ends up here: the caller must settle on a concrete format first.
    return unsupported_format(format);
}

Result<std::string> encode_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
    switch (format) {
    case ArchiveFormat::zip: return encode_zip(entries);
    case ArchiveFormat::tar: return encode_tar(entries);
    // Compressed as it is written: the whole tar is never held at once.
    case ArchiveFormat::tar_gz:
        // Half the tar size is only a guess at the compressed size, used as the sink's hint.
        return compressed_tar(entries, gzip_sink(std::nullopt, tar_size(entries) / 2));
    case ArchiveFormat::tar_bz2: return compressed_tar(entries, bzip2_sink(tar_size(entries) / 2));
    case ArchiveFormat::gz: {
        const ArchiveEntry* entry = TRY(only_entry(format, entries));
        // An absent path is allowed and gives a header without a name; a path that is present but
        // empty is refused.
        if (entry->path && entry->path->empty())
            return path_required();
        std::optional<std::string_view> name;
        if (entry->path)
            name = final_component(*entry->path);
        return gzip_bytes(entry->data, name);
    }
    // Only the data is passed on, so the entry's path is dropped.
    case ArchiveFormat::bz2: return bzip2_bytes(TRY(only_entry(format, entries))->data);
    case ArchiveFormat::auto_detect: break;
    }
    return unsupported_format(format);
}

} // namespace tevo::stdlib::archive
