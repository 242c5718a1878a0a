/*
 * Builds a child runtime in two steps. child_launch reads the policy, module roots and library
 * from the parent, and ChildRuntime::start uses up that bundle to make the child. Its owner then
 * works through runtime(), can ask check_cancelled for a cancellation, and calls finish before the
 * child is destroyed.
 */
#include "runtime/stdlib/sdk/child_runtimes.h"

#include "runtime/host/child_policy.h"
#include "runtime/runtime.h"

namespace tevo::stdlib {

struct ChildLaunch::Parts {
    std::vector<std::filesystem::path> roots;
    RuntimePolicy policy;
    const NativeLibrary* library = nullptr;
};

// Defaulted here, where Parts is complete, because unique_ptr needs the full type to destroy it.
ChildLaunch::ChildLaunch() = default;
ChildLaunch::ChildLaunch(ChildLaunch&&) noexcept = default;
ChildLaunch& ChildLaunch::operator=(ChildLaunch&&) noexcept = default;
ChildLaunch::~ChildLaunch() = default;

ChildLaunch child_launch(NativeRuntime& parent,
                         const std::vector<std::pair<Capability, bool>>& extra_denials) {
    ChildLaunch launch;
    launch.m_parts = std::make_unique<ChildLaunch::Parts>();
    launch.m_parts->policy = child_runtime_policy(parent.core(), extra_denials);
    launch.m_parts->roots = parent.core().module_roots();
    launch.m_parts->library = &parent.core().native_library();
    return launch;
}

// Kept on the heap so that moving a ChildRuntime leaves the child's address unchanged for the
// view. The child is declared first, as the view is built from it; this-> picks the member over
// the moved-from parameter.
struct ChildRuntime::Held {
    explicit Held(Runtime child) : child(std::move(child)), view(this->child) {}
    Runtime child;
    NativeRuntime view;
};

ChildRuntime::ChildRuntime(std::unique_ptr<Held> held) : m_held(std::move(held)) {}
ChildRuntime::ChildRuntime(ChildRuntime&&) noexcept = default;
ChildRuntime& ChildRuntime::operator=(ChildRuntime&&) noexcept = default;
ChildRuntime::~ChildRuntime() = default;

Result<ChildRuntime> ChildRuntime::start(ChildLaunch launch, CancelRequest cancel) {
    ChildLaunch::Parts& parts = *launch.m_parts;
    Runtime child = TRY(Runtime::try_with_library(*parts.library, std::move(parts.roots),
                                                  std::move(parts.policy), std::move(cancel)));
    // A copy kept in the child would grow with a long, chatty worker.
    child.set_keep_output(false);
    return ChildRuntime(std::make_unique<Held>(std::move(child)));
}

NativeRuntime& ChildRuntime::runtime() {
    return m_held->view;
}

Result<void> ChildRuntime::check_cancelled() {
    return m_held->child.check_worker_cancelled();
}

Result<void> ChildRuntime::finish() {
    // The result is held back rather than returned at once, so the task bodies unwind even when
    // the clean-up fails.
    Result<void> cleaned = m_held->child.finish_deferred_cleanup();
    m_held->child.unwind_abandoned_task_bodies();
    return cleaned;
}

} // namespace tevo::stdlib
