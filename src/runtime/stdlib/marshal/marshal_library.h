#pragma once

// std/marshal: `dump`, `load` and `safe_to_dump`, and the two exception
// classes MarshallingException and UnmarshallingException, which catch
// clauses match by the prefixes of the thrown texts.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::marshal {

extern const NativeLibrary library;

} // namespace tevo::stdlib::marshal
