/*
 * Forwards clean-up work to the runtime through a handle made for each call from the stored inner
 * state.
 */
#include "runtime/host/cleanup_hooks.h"

#include "common/names.h"
#include "runtime/runtime_inner.h"

namespace tevo {

Result<void> RuntimeCleanupHooks::demolish(const Value& object) {
    // The method is called without arguments and its return value is dropped; only a failure
    // reaches the caller.
    TRY(Runtime::unowned(m_inner).call_object_method(object, MethodName(names().demolish), {}));
    return {};
}

void RuntimeCleanupHooks::run_release_work(DeferredCleanup& queue) {
    Runtime runtime = Runtime::unowned(m_inner);
    queue.run_release_work(runtime);
}

} // namespace tevo
