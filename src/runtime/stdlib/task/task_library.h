#pragma once

// std/task: the task combinators and ready-made tasks as plain functions,
// and the scheduler's classes as importable names. Every function checks
// its arguments and calls one task constructor of the runtime; nothing
// here waits or keeps state.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::task {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::task
