#pragma once

// std/proc: child processes and pipelines, blocking and as Tasks; the
// process environment; the end of the process, sleeping, and signal
// callbacks kept inside the interpreter.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::proc {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::proc
