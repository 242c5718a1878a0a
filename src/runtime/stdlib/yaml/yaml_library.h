#pragma once

// std/data/yaml: the YAML class, the YAML counterpart of the JSON class:
// the same six methods over YAML text, with one option that counts
// (pretty: keep the final line feed).

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::yaml {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::yaml
