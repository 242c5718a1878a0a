#pragma once

// std/eval: compiles a source text at run time and runs it in a new scope
// inside the caller's, optionally with capabilities denied while it runs.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::eval {

extern const NativeLibrary library;

} // namespace tevo::stdlib::eval
