#pragma once

// The contract between a library module's asynchronous operation and the
// task that stands for it: the blocking part runs on a thread of the
// executor's pool and touches no Value and no runtime state; the result is
// made on the interpreter thread once that part has returned.

#include "runtime/tasks/task_state.h"
#include "runtime/tasks/wake_bell.h"

#include <atomic>
#include <memory>
#include <optional>

namespace tevo {

class NativeOperation {
public:
    virtual ~NativeOperation() = default;
    // On a pool thread. `cancel` turns true when the task is cancelled (or
    // the runtime goes); the operation may then end early.
    virtual void run_blocking(const std::atomic<bool>& cancel) = 0;
    // On the interpreter thread, after run_blocking has returned: the
    // task's outcome, or an error that rejects it.
    virtual Result<TaskOutcome> finish(Runtime& runtime) = 0;
};

// A native operation that waits on something another thread fills (a
// worker's channel) without holding a pool thread: each step is one
// non-blocking attempt on the interpreter thread, and the next comes when
// the executor's bell rings.
class PolledOperation {
public:
    virtual ~PolledOperation() = default;
    // The task's outcome once there is one (an error rejects it), nothing
    // while the operation must be polled again. Before it gives nothing it
    // hands `bell` to whoever fills what it waits on, who rings it once a
    // poll may find something new. A cancelled task's operation is polled
    // once more, `cancel` set, the next time the executor runs, so that it
    // can pass the cancellation on; what that poll gives is dropped.
    virtual Result<std::optional<TaskOutcome>> poll(Runtime& runtime, const WakeBellRef& bell,
                                                    const std::atomic<bool>& cancel) = 0;
};

// The Task of a polled operation: pending, then running from its first poll,
// which comes when the executor next runs. Cancelling the task sets `cancel`
// (a fresh flag when none is given).
Value task_native_polled(Runtime& runtime, std::unique_ptr<PolledOperation> operation, CancelRequest cancel);

} // namespace tevo
