#pragma once

// std/string: text functions (joining, cutting, trimming, padding, code
// points), printf-like formatting, substring and pattern search, splitting
// and replacing, and naming styles. No state and no objects; positions
// count characters, widths count bytes.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::string {

extern const NativeLibrary library;

} // namespace tevo::stdlib::string
