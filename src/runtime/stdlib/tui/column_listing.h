#pragma once

// Completion candidates laid out in columns that run down, then across.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tevo::stdlib::tui {

// The rows of the listing, each ended by CR LF. A column is the widest
// item (as `measure` counts it) plus 2; every item but those of the last
// column is padded to it. Only items that exist are visited, so any width
// costs time in proportion to the items alone.
std::string column_listing(std::span<const std::string> items, uint64_t width,
                           size_t (*measure)(std::string_view));

} // namespace tevo::stdlib::tui
