#pragma once

// std/net/url: `parse`, `escape`, `unescape` and `fill_template`, plain
// functions over texts that keep no state.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::net_url {

extern const NativeLibrary library;

} // namespace tevo::stdlib::net_url
