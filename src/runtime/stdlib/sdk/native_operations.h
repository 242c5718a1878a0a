#pragma once

// A module's asynchronous operations, each the Task that stands for it. A
// native operation has a blocking part that runs on a thread of the
// executor's pool and touches no Value and no runtime state; its result is
// made on the interpreter thread once that part has returned. A polled
// operation makes its progress in steps on the interpreter thread and waits
// in between in the executor's own poll, so that a long wait (a child, a
// socket) holds no pool thread; one that is easier written as straight-line
// code runs on a Fiber of its own and suspends where it would wait.

#include "common/result.h"
#include "common/system_wait.h"
#include "runtime/executor/fiber.h"
#include "runtime/executor/task_clock.h"
#include "runtime/executor/task_state.h"
#include "runtime/executor/wake_bell.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tevo {
class PollWaits;
}

namespace tevo::stdlib {

class NativeOperation {
public:
    virtual ~NativeOperation() = default;
    // On a pool thread. `cancel` turns true when the task is cancelled (or
    // the runtime goes); the operation may then end early.
    virtual void run_blocking(const std::atomic<bool>& cancel) = 0;
    // On the interpreter thread, after run_blocking has returned: the
    // task's outcome, or an error that rejects it.
    virtual Result<TaskOutcome> finish(NativeRuntime& runtime) = 0;
};

// What a pending poll of a polled operation waits for: the next poll comes
// once any of it has happened (or the task is cancelled).
class PollWaits {
public:
    explicit PollWaits(tevo::PollWaits& waits) : m_waits(waits) {}
    PollWaits(const PollWaits&) = delete;
    PollWaits& operator=(const PollWaits&) = delete;

    // The executor's bell, for whoever fills what the operation waits on
    // (another thread) to ring once a poll may find something new.
    const WakeBellRef& bell();
    // A descriptor reporting one of `events` (or an error or hang-up). It
    // must stay open until the next poll, or until a cancel's let_go.
    void watch(int fd, short events);
    // A moment to be polled at; the earliest one given counts.
    void wake_at(TaskClock::time_point when);
    // Runs `work` on a thread of the pool; the operation is polled again
    // once it has returned. The work touches no Value and no runtime state,
    // and owns whatever it uses.
    void run_blocking(std::function<void()> work);
    // The descriptors and the moment of work that moves in turns.
    void watch_all(const system_wait::DescriptorWaits& waits) {
        for (const pollfd& descriptor : waits.descriptors)
            watch(descriptor.fd, descriptor.events);
        if (waits.until)
            wake_at(*waits.until);
    }

private:
    tevo::PollWaits& m_waits;
};

class PolledOperation {
public:
    virtual ~PolledOperation() = default;
    // The task's outcome once there is one (an error rejects it), nothing
    // while the operation must be polled again; before it gives nothing it
    // tells `waits` what it waits for (nothing told: the bell). A cancelled
    // task's operation is polled once more, `cancel` set, so that it can
    // pass the cancellation on or let go of what it holds; what that poll
    // gives is dropped.
    virtual Result<std::optional<TaskOutcome>> poll(NativeRuntime& runtime, PollWaits& waits,
                                                    const std::atomic<bool>& cancel) = 0;
    // At once when the task is cancelled, before that last poll: lets go of
    // what must not outlive the cancellation (a child is killed, a
    // connection closed).
    virtual void let_go() {}
};

// The Task of a native operation: it starts when the executor next runs and
// settles when the operation ends. Cancelling the task sets `cancel` (when
// given), which the operation watches.
Value task_native_async(NativeRuntime& runtime, std::unique_ptr<NativeOperation> operation,
                        CancelRequest cancel);
// The Task of a polled operation: pending, then running from its first
// poll. Cancelling the task sets `cancel` (a fresh flag when none is given).
Value task_native_polled(NativeRuntime& runtime, std::unique_ptr<PolledOperation> operation,
                         CancelRequest cancel);

} // namespace tevo::stdlib
