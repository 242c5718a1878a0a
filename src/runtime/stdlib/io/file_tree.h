#pragma once

// Directory and file management on resolved paths, touching no Value:
// listings, creating and removing trees, copying. Removal never follows a
// symbolic link, also not one swapped in while it walks: it holds each
// directory open and removes entries relative to it.

#include <optional>
#include <string>
#include <vector>

namespace tevo::stdlib::io {

// The entry names of a directory in the system's order, without "." and
// ".."; nothing when it cannot be opened. Unreadable entries are skipped.
std::optional<std::vector<std::string>> list_directory(const std::string& path);

// Creates the directory and every missing ancestor (0777 less the umask):
// 0 when a directory is there afterwards, else an error number (EEXIST
// when something else is in the way).
int make_directories(const std::string& path);

// Removes the directory at `path` with everything below it; a link at
// `path` is removed itself. 0 or an error number (ENOTDIR for a file).
int remove_tree(const std::string& path);

// Copies a regular file's contents (links followed) onto `destination`,
// created or replaced (replace_file), with the source's permission bits. 0, an error
// number, or -1 when the source is no regular file and -2 when both name
// one file.
int copy_file(const std::string& source, const std::string& destination);

} // namespace tevo::stdlib::io
