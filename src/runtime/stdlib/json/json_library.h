#pragma once

// std/data/json: the JSON class. A JSON object holds its options (pretty,
// canonical, pairlists) and turns values into JSON text and back, in
// memory, as byte strings and through files.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::json {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::json
