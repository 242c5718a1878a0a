#pragma once

// std/io and std/io/socks. For now only what Path objects need (the
// runtime makes them for `__file__`): their clean-up hook.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::io {

extern const NativeLibrary library;

} // namespace tevo::stdlib::io
