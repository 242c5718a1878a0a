#pragma once

// Lexical path computations on the path as written: nothing is resolved
// and no link is followed. Components follow the usual rules: "/" is the
// only separator, repeated separators and "." after the start are
// ignored, a leading "/" is the root and a leading "." stays.

#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::io {

// The components: "/" for the root, "." for a leading current directory,
// then the names and ".." entries in order.
std::vector<std::string_view> path_components(std::string_view path);

// The final name; empty for a root, the empty path, "." and a path ending
// in "..".
std::string_view path_basename(std::string_view path);

// The path without its final component, as written. A root's parent is
// "/", the empty path's ".", a single relative component's the empty
// path.
std::string path_parent(std::string_view path);

// True for the paths without a parent: a root alone and the empty path.
bool path_is_rootdir(std::string_view path);

// "." skipped, ".." removing the name before it; leading ".." entries of a
// relative path stay, since dropping them would name another file.
std::string normalize_path(std::string_view path);

} // namespace tevo::stdlib::io
