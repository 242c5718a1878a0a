#pragma once

// libxml2 as this module uses it: bound at the first parse rather than
// with the program (linked in, its tables cost every script's start-up;
// callers use its own headers and names, see platform/lazy_library.h),
// initialised once per process, silent on every thread that calls it (its
// messages would bypass the run's captured output), and never loading
// anything from outside the text it is given.

#include "common/result.h"

struct _xmlError;

namespace tevo::stdlib::xml {

// Call before any use of libxml2 on the calling thread; fails when the
// library cannot be loaded. Every node comes from a parse, which calls it
// first.
Result<void> prepare_libxml();

// Frees what libxml2 allocated and handed over (its xmlFree is a variable,
// which a stub cannot stand for).
void free_libxml(void* memory);

// An error handler that drops the error, for XPath contexts.
void ignore_structured_error(void* context, ::_xmlError* error);

} // namespace tevo::stdlib::xml
