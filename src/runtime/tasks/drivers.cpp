/*
 * Steps tasks on the executor until they settle: by polling them, by running a blocking operation
 * on a pool thread and finishing it on the interpreter thread, or by polling an operation that
 * names its own waits. Steps check for a task that has settled meanwhile, since a cancel can come
 * between steps or during one. A step that leaves its task pending relies on a wake being
 * registered, or the driver would not run again. The task's pointer to its driver is not owning,
 * so drop_payload clears it.
 */
#include "runtime/tasks/drivers.h"

#include "runtime/tasks/task_runtime.h"

namespace tevo::tasks {

void start_scheduled_driver(TaskScheduler& scheduler, const Ref<TaskState>& task) {
    auto driver = Ref<ScheduledDriver>::make(task);
    // The pointer must be read before the move below empties the Ref. poll_task compares it with
    // the current waiter to tell whether the task is driven elsewhere.
    task->driver = driver.get();
    scheduler.executor.start(std::move(driver));
}

void ScheduledDriver::step(TaskRuntime& runtime) {
    if (m_task->settled())
        return;
    Result<bool> settled = runtime.poll_task(*m_task);
    if (settled.is_error()) {
        // The task may have settled during the failed poll; its first outcome then stands.
        if (!m_task->settled())
            settle(runtime.task_scheduler(), *m_task, rejection_of(settled.error()));
        return;
    }
    if (settled.value())
        return;
    // Woken where the poll registered it, or when the deadline comes.
    TaskDeadline deadline = runtime.next_task_deadline(*m_task);
    if (!deadline)
        return;
    Executor& executor = runtime.task_scheduler().executor;
    // A deadline already passed queues another step instead of a timer.
    if (*deadline <= TaskClock::now())
        executor.make_ready(*this);
    else
        executor.wake_at(*this, *deadline);
}

void ScheduledDriver::drop_payload() {
    if (m_task && m_task->driver == this)
        m_task->driver = nullptr;
    m_task = {};
}

void NativeDriver::step(TaskRuntime& runtime) {
    Executor& executor = runtime.task_scheduler().executor;
    if (!m_started) {
        // Set before anything else, so the operation is submitted at most once; later steps go on
        // to the finishing part.
        m_started = true;
        if (m_task->settled())
            return;
        m_task->status = "running";
        // The work gets a raw pointer, as the driver keeps ownership, but its own copy of the
        // flag.
        NativeOperation* operation = m_operation.get();
        CancelRequest cancel = m_cancel;
        executor.run_blocking(
            *this, [operation, cancel] { operation->run_blocking(*cancel); }, m_cancel);
        return;
    }
    if (!work_finished() || m_task->settled())
        return; // a cancelled task drops what the operation made
    Result<TaskOutcome> outcome = m_operation->finish(runtime);
    // finish is given the runtime and may have settled the task itself, so this is checked again.
    if (m_task->settled())
        return;
    settle(runtime.task_scheduler(), *m_task,
           outcome.is_error() ? rejection_of(outcome.error()) : std::move(outcome.value()));
}

// Unlike PolledDriver, this leaves m_operation in place: the work handed to the pool holds a raw
// pointer to it.
void NativeDriver::drop_payload() {
    if (m_task && m_task->driver == this)
        m_task->driver = nullptr;
    m_task = {};
}

namespace {

// A pending poll's waits, passed on to the executor for the driver.
class DriverWaits final : public PollWaits {
public:
    DriverWaits(Executor& executor, Driver& driver, const CancelRequest& cancel)
        : m_executor(executor), m_driver(driver), m_cancel(cancel) {}

    const WakeBellRef& bell() override {
        m_told = true;
        m_executor.wait_for_bell(m_driver);
        return m_executor.bell();
    }
    void watch(int fd, short events) override {
        m_told = true;
        m_executor.watch_fd(m_driver, fd, events);
    }
    void wake_at(TaskClock::time_point when) override {
        m_told = true;
        // The earliest request wins: after asks for 50 ms and 20 ms ahead, arm sets one timer for
        // 20 ms.
        if (!m_wake || when < *m_wake)
            m_wake = when;
    }
    void run_blocking(std::function<void()> work) override {
        m_told = true;
        m_executor.run_blocking(m_driver, std::move(work), m_cancel);
    }

    // After the poll: the timer, or the bell when nothing was told.
    void arm() {
        if (m_wake)
            m_executor.wake_at(m_driver, *m_wake);
        // Without this, an operation that returned nothing and named no wait would never be
        // stepped again.
        if (!m_told)
            m_executor.wait_for_bell(m_driver);
    }

private:
    Executor& m_executor;
    Driver& m_driver;
    const CancelRequest& m_cancel;
    std::optional<TaskClock::time_point> m_wake;
    bool m_told = false;
};

// The waits of the last poll of a cancelled operation: nothing follows it.
class NoWaits final : public PollWaits {
public:
    explicit NoWaits(const WakeBellRef& bell) : m_bell(bell) {}
    // Hands out the real bell but, unlike DriverWaits, does not register the driver for it.
    const WakeBellRef& bell() override { return m_bell; }
    void watch(int, short) override {}
    void wake_at(TaskClock::time_point) override {}
    void run_blocking(std::function<void()>) override {}

private:
    const WakeBellRef& m_bell;
};

} // namespace

void PolledDriver::step(TaskRuntime& runtime) {
    if (m_polling || !m_task)
        return;
    Executor& executor = runtime.task_scheduler().executor;
    if (m_task->settled()) {
        if (!m_operation)
            return;
        // The first step of a cancelled task comes from the cancel itself:
        // the operation lets go of what it holds, and its last poll comes
        // with the executor's next turn.
        if (!std::exchange(m_let_go, true)) {
            m_operation->let_go();
            return;
        }
        NoWaits none(executor.bell());
        if (m_cancel->load()) {
            m_polling = true;
            (void)m_operation->poll(runtime, none, *m_cancel);
            m_polling = false;
        }
        // With the operation gone, later steps return at the check above.
        m_operation.reset();
        return;
    }
    DriverWaits waits(executor, *this, m_cancel);
    m_task->status = "running";
    m_polling = true;
    Result<std::optional<TaskOutcome>> outcome = m_operation->poll(runtime, waits, *m_cancel);
    m_polling = false;
    // The poll may have run code that cancelled the task. Its outcome is dropped, and the
    // operation is kept for the steps that let it go.
    if (m_task->settled())
        return;
    if (outcome.is_error()) {
        settle(runtime.task_scheduler(), *m_task, rejection_of(outcome.error()));
        return;
    }
    if (outcome.value()) {
        settle(runtime.task_scheduler(), *m_task, std::move(*outcome.value()));
        return;
    }
    waits.arm();
}

void PolledDriver::drop_payload() {
    if (m_task && m_task->driver == this)
        m_task->driver = nullptr;
    m_task = {};
    m_operation.reset();
}

} // namespace tevo::tasks
