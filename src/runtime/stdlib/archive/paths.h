#pragma once

// File names as the archive codecs see them.

#include <optional>
#include <string_view>

namespace tevo::stdlib::archive {

// The last component of a path, after trailing separators and "."
// components; nothing when that is not a plain name ("/", ".", a path
// ending in "..").
std::optional<std::string_view> final_component(std::string_view path);

} // namespace tevo::stdlib::archive
