#pragma once

#include <cstddef>

namespace tevo {

// The most bytes a text built at run time may hold (joined arrays, files
// read whole): past it the operation fails with a clear error instead of
// exhausting memory.
inline constexpr size_t kMaxBuiltTextBytes = size_t{1} << 30;

} // namespace tevo
