#pragma once

// std/string/encode: `encode` (String to BinaryString) and `decode`
// (BinaryString to String) in UTF-8, UTF-16, UTF-32 or ISO-8859-1, and the
// names of the four encodings as constants.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::string_encode {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::string_encode
