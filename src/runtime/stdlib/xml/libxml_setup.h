#pragma once

// libxml2 as this module uses it: initialised once per process, silent on
// every thread that calls it (its messages would bypass the run's captured
// output), and never loading anything from outside the text it is given.

struct _xmlError;

namespace tevo::stdlib::xml {

// Call before any use of libxml2 on the calling thread.
void prepare_libxml();

// An error handler that drops the error, for XPath contexts.
void ignore_structured_error(void* context, ::_xmlError* error);

} // namespace tevo::stdlib::xml
