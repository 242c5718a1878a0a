#pragma once

// std/task: the task combinators and ready-made tasks as plain functions,
// and the scheduler's classes as importable names. Every function checks
// its arguments and calls one task constructor of the runtime; nothing
// here waits or keeps state.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::task {

extern const NativeLibrary library;

} // namespace tevo::stdlib::task
