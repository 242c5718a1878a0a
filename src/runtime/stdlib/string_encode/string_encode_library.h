#pragma once

// std/string/encode: `encode` (String to BinaryString) and `decode`
// (BinaryString to String) in UTF-8, UTF-16, UTF-32 or ISO-8859-1, and the
// names of the four encodings as constants.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::string_encode {

extern const NativeLibrary library;

} // namespace tevo::stdlib::string_encode
