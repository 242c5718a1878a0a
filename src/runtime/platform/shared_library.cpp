/*
 * Opens a library with RTLD_NOW, so a function it cannot resolve fails the opening, not a later
 * call.
 */
#include "runtime/platform/shared_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::platform {

void* open_shared_library(const char* soname, std::string& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = fmt::format("cannot load {}: {}", soname, dlerror());
    return library;
}

} // namespace tevo::platform
