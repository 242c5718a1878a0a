#pragma once

// The largest text that one operation builds from smaller parts (joining,
// padding, formatting, replacing). A script that asks for more gets an
// error naming the operation instead of exhausting memory.

#include "common/error.h"

#include <cstddef>
#include <string_view>

namespace tevo {

inline constexpr size_t kMaxBuiltTextBytes = size_t{1} << 30;

// "{}() result is too large: more than {} bytes", with the operation's name.
TevoCoreError text_too_large(std::string_view operation);
// "concatenation result is too large: more than {} bytes".
TevoCoreError concatenation_too_large();

} // namespace tevo
