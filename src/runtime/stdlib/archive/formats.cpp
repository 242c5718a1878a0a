/*
 * Turns format names, file name suffixes and leading bytes into an ArchiveFormat. Two tables drive
 * the text lookups, and both are compared with text that was lowered first, so their rows have to
 * be in lower case. Detection from bytes tests signatures instead, and unpacks one tar block's
 * worth of a compressed stream to tell a compressed tar from a plain member. An unknown suffix
 * gives nullopt rather than an error, so a caller can go on to another way of finding the format.
 */
#include "runtime/stdlib/archive/formats.h"

#include "common/ascii.h"
#include "common/white_space.h"
#include "runtime/stdlib/archive/codec.h"

#include <fmt/format.h>
#include <string>

namespace tevo::stdlib::archive {

namespace {

struct NameRow {
    std::string_view name;
    ArchiveFormat format;
};

// Matched whole, so the order of rows does not matter. A row must not start with a full stop,
// because normalize_format strips those from the text before it looks here.
constexpr NameRow kNames[] = {
    {"zip", ArchiveFormat::zip},           {"tar", ArchiveFormat::tar},
    {"tar.gz", ArchiveFormat::tar_gz},     {"tgz", ArchiveFormat::tar_gz},
    {"gzip+tar", ArchiveFormat::tar_gz},   {"tar.bz2", ArchiveFormat::tar_bz2},
    {"tbz", ArchiveFormat::tar_bz2},       {"tbz2", ArchiveFormat::tar_bz2},
    {"bzip2+tar", ArchiveFormat::tar_bz2}, {"gz", ArchiveFormat::gz},
    {"gzip", ArchiveFormat::gz},           {"bz2", ArchiveFormat::bz2},
    {"bzip2", ArchiveFormat::bz2},         {"auto", ArchiveFormat::auto_detect},
};

// In the order they are tried: the first that ends the name decides.
constexpr NameRow kSuffixes[] = {
    {".tar.gz", ArchiveFormat::tar_gz},   {".tgz", ArchiveFormat::tar_gz},
    {".tar.bz2", ArchiveFormat::tar_bz2}, {".tbz", ArchiveFormat::tar_bz2},
    {".tbz2", ArchiveFormat::tar_bz2},    {".zip", ArchiveFormat::zip},
    {".tar", ArchiveFormat::tar},         {".gz", ArchiveFormat::gz},
    {".bz2", ArchiveFormat::bz2},
};

// The tar header's size and where its magic lies.
constexpr size_t kTarBlock = 512;
constexpr size_t kUstarMagicAt = 257;

// The size test has to come first, as substr throws when its start lies past the end. Five letters
// are compared because the sixth byte differs: NUL in POSIX headers, a blank in GNU ones.
bool has_ustar_magic(std::string_view bytes) {
    return bytes.size() >= kTarBlock && bytes.substr(kUstarMagicAt, 5) == "ustar";
}

} // namespace

std::string_view format_name(ArchiveFormat format) {
    switch (format) {
    case ArchiveFormat::zip: return "zip";
    case ArchiveFormat::tar: return "tar";
    case ArchiveFormat::tar_gz: return "tar.gz";
    case ArchiveFormat::tar_bz2: return "tar.bz2";
    case ArchiveFormat::gz: return "gz";
    case ArchiveFormat::bz2: return "bz2";
    case ArchiveFormat::auto_detect: return "auto";
    }
    return "auto";
}

Result<ArchiveFormat> normalize_format(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return ArchiveFormat::auto_detect;
    std::string_view trimmed = trim_white_space(*text);
    // " .TAR.GZ " becomes ".TAR.GZ", then "TAR.GZ", then "tar.gz". Text made only of full stops
    // ends up empty here, matches no row and fails, unlike the empty text handled above.
    while (!trimmed.empty() && trimmed.front() == '.')
        trimmed.remove_prefix(1);
    std::string lower = ascii::lowered(trimmed);
    for (const NameRow& row : kNames)
        if (row.name == lower)
            return row.format;
    return TevoCoreError::thrown(fmt::format("Unsupported archive format '{}'", *text));
}

std::optional<ArchiveFormat> infer_format_from_path(std::string_view path) {
    // The suffixes are ASCII, so testing the raw bytes gives what testing
    // the text with invalid sequences replaced would.
    std::string lower = ascii::lowered(path);
    std::string_view name = lower;
    // "a.tar.gz" ends with both ".tar.gz" and ".gz", so the compound suffixes must stay ahead of
    // the plain ones.
    for (const NameRow& row : kSuffixes)
        if (name.ends_with(row.name))
            return row.format;
    return std::nullopt;
}

Result<ArchiveFormat> detect_format_from_bytes(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.starts_with("PK"))
        return ArchiveFormat::zip;
    // With fewer than 512 decompressed bytes the ustar test fails and the answer is plain gz. A
    // stream that cannot be unpacked gives its own error instead of a guess.
    if (bytes.size() >= 2 && bytes.starts_with("\x1F\x8B"))
        return has_ustar_magic(TRY(gunzip_prefix(bytes, kTarBlock))) ? ArchiveFormat::tar_gz
                                                                     : ArchiveFormat::gz;
    if (bytes.starts_with("BZh"))
        return has_ustar_magic(TRY(bunzip2_prefix(bytes, kTarBlock))) ? ArchiveFormat::tar_bz2
                                                                      : ArchiveFormat::bz2;
    if (has_ustar_magic(bytes))
        return ArchiveFormat::tar;
    return TevoCoreError::thrown("Could not detect archive format from bytes");
}

} // namespace tevo::stdlib::archive
