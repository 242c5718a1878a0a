#pragma once

// The names of the six archive formats and "auto", and the two ways of
// finding a format without being told: from a file name's suffix and from
// the bytes themselves.

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::stdlib::archive {

enum class ArchiveFormat : uint8_t { zip, tar, tar_gz, tar_bz2, gz, bz2, auto_detect };

// "zip", "tar", "tar.gz", "tar.bz2", "gz", "bz2" or "auto".
std::string_view format_name(ArchiveFormat format);

// The canonical format a name or alias stands for: surrounding white space,
// leading full stops and the case of ASCII letters do not matter; nothing
// (or the empty text) is "auto". Anything else fails with "Unsupported
// archive format '{}'" showing the text as given.
Result<ArchiveFormat> normalize_format(std::optional<std::string_view> text);

// The format a file name's suffix names (".tar.gz", ".tgz", ".tar.bz2",
// ".tbz", ".tbz2", ".zip", ".tar", ".gz", ".bz2", any case), or nothing.
std::optional<ArchiveFormat> infer_format_from_path(std::string_view path);

// The format the bytes' signature shows: "PK" is zip; a gzip or bzip2
// stream is a compressed tar when its first 512 decompressed bytes carry
// the ustar magic, else a plain gz or bz2; a ustar header is tar. Only as
// much is decompressed as that test needs.
Result<ArchiveFormat> detect_format_from_bytes(std::string_view bytes);

} // namespace tevo::stdlib::archive
