#pragma once

// Runtimes a module starts on threads of their own (std/worker): a child
// has its parent's module roots, native library and policy, with some
// capabilities more denied; only byte strings pass between the two.

#include "common/result.h"
#include "runtime/executor/task_clock.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <memory>
#include <utility>
#include <vector>

namespace tevo::stdlib {

// What a child runtime is made from; nothing in it is a Value, so it may
// go to another thread.
class ChildLaunch {
public:
    ChildLaunch();
    ChildLaunch(ChildLaunch&&) noexcept;
    ChildLaunch& operator=(ChildLaunch&&) noexcept;
    ~ChildLaunch();

private:
    friend class ChildRuntime;
    friend ChildLaunch child_launch(NativeRuntime& parent,
                                    const std::vector<std::pair<Capability, bool>>& extra_denials);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// A child of `parent`: its policy, with "js" and "perl" and every
// capability the parent denies denied, and each of `extra_denials` that is
// true.
ChildLaunch child_launch(NativeRuntime& parent,
                         const std::vector<std::pair<Capability, bool>>& extra_denials);

// A child runtime, owned by the thread that started it; cancelled through
// `cancel`. What it prints reaches the process streams as it happens and
// is not kept.
class ChildRuntime {
public:
    // Fails with the operating-system error's text when the runtime's
    // executor cannot be built.
    static Result<ChildRuntime> start(ChildLaunch launch, CancelRequest cancel);
    ChildRuntime(ChildRuntime&&) noexcept;
    ChildRuntime& operator=(ChildRuntime&&) noexcept;
    ~ChildRuntime();

    NativeRuntime& runtime();
    // The cancellation, once it has come, as the error of a cancelled task.
    Result<void> check_cancelled();
    // Before the runtime goes: the clean-up that still waits runs, and the
    // bodies of tasks that are gone unwind.
    Result<void> finish();

private:
    struct Held;
    explicit ChildRuntime(std::unique_ptr<Held> held);
    std::unique_ptr<Held> m_held;
};

} // namespace tevo::stdlib
