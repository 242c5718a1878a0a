/*
 * Opens a library, lets the caller's callback fill its function slots, and reports the outcome as
 * text, where empty means bound. require_bound turns that text into an error value for the caller;
 * bind_or_stop ends the process with it.
 */
#include "runtime/platform/lazy_library.h"

#include "runtime/platform/shared_library.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fmt/format.h>

namespace tevo::platform {

std::string bind_lazy_library(const char* soname,
                              void (*bind_functions)(void* library, std::string& missing)) {
    std::string error;
    void* library = open_shared_library(soname, error);
    if (!library)
        return error;
    std::string missing;
    bind_functions(library, missing);
    // The library stays open even now, because slots filled before the miss already point into it.
    if (!missing.empty())
        return fmt::format("cannot load {}: it has no function {}", soname, missing);
    return {};
}

void bind_lazy_function(void* library, const char* name, void*& slot, std::string& missing) {
    void* function = dlsym(library, name);
    if (!function) {
        // Keeps the first missing name only; later lookups still fill their slots.
        if (missing.empty())
            missing = name;
        return;
    }
    // A stub on another thread may read the slot at any time.
    __atomic_store_n(&slot, function, __ATOMIC_RELEASE);
}

Result<void> require_bound(const std::string& error) {
    if (!error.empty())
        return TevoCoreError::runtime(error);
    return {};
}

void bind_or_stop(const std::string& error) {
    if (error.empty())
        return;
    // abort does not flush stdio, so output still buffered would be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "fatal error: %s\n", error.c_str());
    std::abort();
}

} // namespace tevo::platform
