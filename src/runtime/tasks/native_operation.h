#pragma once

// The contract between a library module's asynchronous operation and the
// task that stands for it: the blocking part runs on a thread of the
// executor's pool and touches no Value and no runtime state; the result is
// made on the interpreter thread once that part has returned.

#include "runtime/tasks/task_state.h"

#include <atomic>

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

} // namespace tevo
