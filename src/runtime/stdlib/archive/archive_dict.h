#pragma once

// The archive Dict, the one script value an archive becomes:
// {format: "zip", entries: [{path: "a.txt", data: '...'}, ...]}; and the
// argument checks the Archive methods share.

#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::archive {

// The text form of a path or format a script gives: a Boolean "1" or "0",
// a Number as written without exponent ("-0" for negative zero), a String
// itself, a shared cell what it holds; nothing for anything else.
std::optional<std::string> stringify(const Value& value);

// The format a format argument or key names: its text form normalised;
// none (a null pointer) or no text form is "auto".
Result<ArchiveFormat> format_of(const Value* value);

// The file-system path of a Path object, made absolute; anything else
// fails with "TypeException: {operation} expects Path as first argument".
Result<std::string> expect_path(const Value& value, std::string_view operation);

// With "fs" denied: "{operation} is denied by runtime policy".
Result<void> require_file_access(NativeRuntime& runtime, std::string_view operation);

// A whole file, or "{what} failed: {the system's error text}".
Result<std::string> read_file(const std::string& path, std::string_view what);

struct ArchiveContents {
    ArchiveFormat format;
    std::vector<ArchiveEntry> entries;
};

// The format and entries of an archive Dict given to `operation`
// ("Archive.dump" or "Archive.encode"); every `data_from` file is read.
Result<ArchiveContents> archive_entries(NativeRuntime& runtime, const Value& archive,
                                        std::string_view operation);

// A new archive Dict of the entries, which it takes.
Value archive_to_value(ArchiveFormat format, std::vector<ArchiveEntry> entries);

} // namespace tevo::stdlib::archive
