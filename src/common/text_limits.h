#pragma once

// The largest text that one operation builds from smaller parts (joining,
// padding, formatting, replacing, reading a whole file). A script that asks
// for more gets an error naming the operation instead of exhausting memory.
// The limit is the runtime policy's `largest_text`; this is its default.

#include "common/error.h"

#include <cstddef>
#include <string_view>

namespace tevo {

inline constexpr size_t kDefaultLargestText = size_t{1} << 30;

// "{}() result is too large: more than {} bytes", with the operation's name
// and the limit in force.
TevoCoreError text_too_large(std::string_view operation, size_t limit);
// "concatenation result is too large: more than {} bytes".
TevoCoreError concatenation_too_large(size_t limit);

} // namespace tevo
