#pragma once

// std/proc: child processes and pipelines, blocking and as Tasks; the
// process environment; the end of the process, sleeping, and signal
// callbacks kept inside the interpreter.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::proc {

extern const NativeLibrary library;

} // namespace tevo::stdlib::proc
