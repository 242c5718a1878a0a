#include "runtime/tasks/drivers.h"

#include "runtime/runtime_inner.h"

namespace tevo::tasks {

void start_scheduled_driver(TaskScheduler& scheduler, const Ref<TaskState>& task) {
    auto driver = Ref<ScheduledDriver>::make(task);
    task->driver = driver.get();
    scheduler.executor.start(std::move(driver));
}

void ScheduledDriver::step(Runtime& runtime) {
    if (m_task->settled())
        return;
    Result<bool> settled = runtime.poll_task(*m_task);
    if (settled.is_error()) {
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

void NativeDriver::step(Runtime& runtime) {
    Executor& executor = runtime.task_scheduler().executor;
    if (!m_started) {
        m_started = true;
        if (m_task->settled())
            return;
        m_task->status = "running";
        NativeOperation* operation = m_operation.get();
        CancelRequest cancel = m_cancel;
        executor.run_blocking(
            *this, [operation, cancel] { operation->run_blocking(*cancel); }, m_cancel);
        return;
    }
    if (!work_finished() || m_task->settled())
        return; // a cancelled task drops what the operation made
    Result<TaskOutcome> outcome = m_operation->finish(runtime);
    if (m_task->settled())
        return;
    settle(runtime.task_scheduler(), *m_task,
           outcome.is_error() ? rejection_of(outcome.error()) : std::move(outcome.value()));
}

void NativeDriver::drop_payload() {
    if (m_task && m_task->driver == this)
        m_task->driver = nullptr;
    m_task = {};
}

void PolledDriver::step(Runtime& runtime) {
    Executor& executor = runtime.task_scheduler().executor;
    if (m_task->settled()) {
        if (m_operation && m_cancel->load())
            (void)m_operation->poll(runtime, executor.bell(), *m_cancel);
        m_operation.reset();
        return;
    }
    m_task->status = "running";
    Result<std::optional<TaskOutcome>> outcome = m_operation->poll(runtime, executor.bell(), *m_cancel);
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
    executor.wait_for_bell(*this);
}

void PolledDriver::drop_payload() {
    if (m_task && m_task->driver == this)
        m_task->driver = nullptr;
    m_task = {};
    m_operation.reset();
}

} // namespace tevo::tasks
