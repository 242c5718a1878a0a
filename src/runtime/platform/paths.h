#pragma once

// Path texts as the system takes them: the current directory, joining,
// making a path absolute, and showing one that is not valid UTF-8. None of
// them touches the file named.

#include <string>
#include <string_view>

namespace tevo::platform {

// The current directory as the system reports it now, or "." when it
// cannot be had.
std::string cwd_path();

// `right` joined onto `left`: an absolute `right` alone, else `left`, one
// "/" unless `left` is empty or ends with one, then `right`.
std::string join_paths(std::string_view left, std::string_view right);

// An absolute path unchanged; any other joined onto the current directory.
std::string resolve_fs_path(std::string_view path);

// A path's text (or any text from outside) for messages, keys and
// Strings: each invalid UTF-8 sequence replaced by U+FFFD.
std::string display_path(std::string_view path);

} // namespace tevo::platform
