#pragma once

// Regular expressions for modules: the dialect, flags and matching of the
// language's own (compiled through NativeRuntime::compile_regex, which
// keeps the recently used ones).

#include "runtime/regex/regex.h"
#include "runtime/stdlib/sdk/native_runtime.h"
