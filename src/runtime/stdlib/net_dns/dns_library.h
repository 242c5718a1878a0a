#pragma once

// std/net/dns: typed record lookups, address resolution and reverse
// lookups, each blocking or as an already settled Task. Nothing is kept
// between calls.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::net_dns {

extern const NativeLibrary library;

} // namespace tevo::stdlib::net_dns
