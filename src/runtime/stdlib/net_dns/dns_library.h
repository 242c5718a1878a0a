#pragma once

// std/net/dns: typed record lookups, address resolution and reverse
// lookups, each blocking or as an already settled Task. Nothing is kept
// between calls.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::net_dns {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::net_dns
