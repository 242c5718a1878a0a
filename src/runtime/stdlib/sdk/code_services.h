#pragma once

// For the modules that take code apart and put it back (marshal): the
// trees' renderer and the scope resolver's walk. Compiling and running code
// go through NativeRuntime.

#include "passes/scope_resolver.h"
#include "passes/source_renderer.h"
#include "runtime/stdlib/sdk/native_runtime.h"
