#pragma once

// std/task: the task combinators and ready-made tasks as plain functions,
// and the scheduler's classes as importable names. Every function checks
// its arguments and calls one task constructor of the runtime.

#include "runtime/stdlib/dispatch.h"

#include <string>
#include <utility>
#include <vector>

namespace tevo::stdlib::task {

std::vector<std::pair<std::string, Value>> exports();
// Answers the native names "task.*"; any other name is not this module's.
NativeAnswer call(Runtime& runtime, std::string_view name, Positional& arguments);

} // namespace tevo::stdlib::task
