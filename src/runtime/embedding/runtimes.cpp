// The runtimes embedders make: the core with the native library.

#include "runtime/runtime.h"
#include "runtime/stdlib/registry/library.h"

namespace tevo {

Runtime Runtime::with_policy(std::vector<std::filesystem::path> module_roots,
                             RuntimePolicy policy) {
    return with_library(stdlib::native_library(), std::move(module_roots), std::move(policy));
}

} // namespace tevo
