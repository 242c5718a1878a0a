#pragma once

// A shared library that the program opens when it first needs it, and
// keeps: its functions stay in use until the process ends.

#include <string>

namespace tevo::platform {

// A handle of the library `soname` (RTLD_LOCAL: its symbols stay out of
// the program's scope), or null with "cannot load SONAME: why" in `error`.
void* open_shared_library(const char* soname, std::string& error);

} // namespace tevo::platform
