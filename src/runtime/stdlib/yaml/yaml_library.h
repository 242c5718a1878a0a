#pragma once

// std/data/yaml: the YAML class, the YAML counterpart of the JSON class:
// the same six methods over YAML text, with one option that counts
// (pretty: keep the final line feed).

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::yaml {

extern const NativeLibrary library;

} // namespace tevo::stdlib::yaml
