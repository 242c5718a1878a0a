#pragma once

// The futures on the executor: the driver that polls a spawned block or a
// combinator until it settles, and the ones that run a library module's
// native operations.

#include "runtime/tasks/native_operation.h"
#include "runtime/tasks/scheduler.h"

#include <memory>

namespace tevo::tasks {

class ScheduledDriver final : public Driver {
public:
    explicit ScheduledDriver(Ref<TaskState> task) : m_task(std::move(task)) {}
    void step(TaskRuntime& runtime) override;

protected:
    void drop_payload() override;

private:
    Ref<TaskState> m_task;
};

class NativeDriver final : public Driver {
public:
    NativeDriver(Ref<TaskState> task, std::unique_ptr<NativeOperation> operation,
                 CancelRequest cancel)
        : m_task(std::move(task)), m_operation(std::move(operation)), m_cancel(std::move(cancel)) {}
    void step(TaskRuntime& runtime) override;

protected:
    void drop_payload() override;

private:
    Ref<TaskState> m_task;
    std::unique_ptr<NativeOperation> m_operation;
    CancelRequest m_cancel;
    bool m_started = false;
};

class PolledDriver final : public Driver {
public:
    PolledDriver(Ref<TaskState> task, std::unique_ptr<PolledOperation> operation,
                 CancelRequest cancel)
        : m_task(std::move(task)), m_operation(std::move(operation)), m_cancel(std::move(cancel)) {}
    void step(TaskRuntime& runtime) override;
    bool wants_wake() const override { return m_task && !m_task->settled(); }

protected:
    void drop_payload() override;

private:
    Ref<TaskState> m_task;
    std::unique_ptr<PolledOperation> m_operation;
    CancelRequest m_cancel;
    // A poll in progress: a step it causes (script code that cancels the
    // task) leaves the operation to it.
    bool m_polling = false;
    bool m_let_go = false; // the operation was told to let go, at a cancel
};

// Starts a driver for the task on the runtime's executor.
void start_scheduled_driver(TaskScheduler& scheduler, const Ref<TaskState>& task);

} // namespace tevo::tasks
