#pragma once

// std/string: text functions (joining, cutting, trimming, padding, code
// points), printf-like formatting, substring and pattern search, splitting
// and replacing, and naming styles. No state and no objects; positions
// count characters, widths count bytes.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::string {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::string
