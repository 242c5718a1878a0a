#pragma once

// For the modules that take code apart and put it back (marshal): the
// trees' renderer and the scope resolver's walk. Compiling and running code
// go through ModuleRuntime.

#include "passes/scope_resolver.h"
#include "passes/source_renderer.h"
#include "runtime/stdlib/sdk/module_runtime.h"
