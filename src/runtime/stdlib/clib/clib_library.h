#pragma once

// std/clib: C shared libraries loaded by path and their functions called
// with scalar and byte-string arguments.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::clib {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::clib
