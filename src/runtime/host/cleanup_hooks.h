#pragma once

// The runtime as scope-exit clean-up sees it (cleanup/cleanup_runtime.h).

#include "runtime/cleanup/cleanup_runtime.h"

namespace tevo {

struct RuntimeInner;

class RuntimeCleanupHooks final : public CleanupHooks {
public:
    explicit RuntimeCleanupHooks(RuntimeInner& inner) : m_inner(inner) {}
    Result<void> demolish(const Value& object) override;
    void run_release_work(DeferredCleanup& queue) override;

private:
    RuntimeInner& m_inner;
};

} // namespace tevo
