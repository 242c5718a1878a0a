#pragma once

// std/eval: compiles a source text at run time and runs it in a new scope
// inside the caller's, optionally with capabilities denied while it runs.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::eval {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::eval
