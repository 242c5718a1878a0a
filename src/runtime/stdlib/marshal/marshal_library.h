#pragma once

// std/marshal: `dump`, `load` and `safe_to_dump`, and the two exception
// classes MarshallingException and UnmarshallingException, which catch
// clauses match by the prefixes of the thrown texts.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::marshal {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::marshal
