#pragma once

// std/net/url: `parse`, `escape`, `unescape` and `fill_template`, plain
// functions over texts that keep no state.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::net_url {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::net_url
