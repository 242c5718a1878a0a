#pragma once

// std/clib: C shared libraries loaded by path and their functions called
// with scalar and byte-string arguments.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::clib {

extern const NativeLibrary library;

} // namespace tevo::stdlib::clib
