#pragma once

// std/data/json: the JSON class. A JSON object holds its options (pretty,
// canonical, pairlists) and turns values into JSON text and back, in
// memory, as byte strings and through files.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::json {

extern const NativeLibrary library;

} // namespace tevo::stdlib::json
