// Awaiting a task. Inside a task body the body suspends (task_bodies.cpp);
// elsewhere the await loop polls the task and, while it is not settled,
// runs the executor until a wake-up or the task's next deadline. With
// nothing ready the executor sleeps: waiting never spins a core.

#include "runtime/tasks/task_runtime.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo {

namespace {

// The longest single wait of a worker's await loop: its parent's cancel
// request is noticed within this.
constexpr auto kWorkerWaitCap = std::chrono::milliseconds(10);

} // namespace

Result<Value> TaskRuntime::await_value(Value value) {
    if (is_weak_form(value.kind()))
        value = value.resolve_weak_value();
    if (!value.is(Kind::Task))
        return TevoCoreError::runtime(
            fmt::format("await block must return a Task, got {}", value.type_name()));
    if (tasks::may_await_in_place(*this, *value.as<TaskState>()))
        return tasks::await_in_place(*this, value.ref<TaskState>());
    return await_task(value.ref<TaskState>());
}

Result<void> TaskRuntime::check_worker_cancelled() {
    const CancelRequest& cancel = task_scheduler().worker_cancel;
    if (cancel && cancel->load())
        return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, "worker cancelled");
    return {};
}

namespace tasks {

TevoCoreError await_failure_at_once(const TaskScheduler& scheduler) {
    if (const TaskBody* body = scheduler.current_body)
        return body->unwinding_error();
    return TevoCoreError::runtime("await cannot wait while the task executor is running");
}

} // namespace tasks

Result<Value> TaskRuntime::await_task(Ref<TaskState> task) {
    tasks::TaskScheduler& scheduler = task_scheduler();
    if (tasks::TaskBody* body = scheduler.current_body)
        return tasks::await_in_body(*this, *body, std::move(task));
    if (tasks::await_fails_at_once(scheduler))
        return tasks::await_failure_at_once(scheduler);
    tasks::Executor& executor = scheduler.executor;
    auto waiter = Ref<tasks::LoopWaiter>::make();
    int idle_turns = 0;
    for (;;) {
        TRY(check_worker_cancelled());
        waiter->woken = false;
        Waiter* outer = executor.current_waiter();
        executor.set_current_waiter(waiter.get());
        Result<bool> settled = poll_task(*task);
        executor.set_current_waiter(outer);
        if (TRY(std::move(settled)))
            return task_result(*task);
        TRY(check_worker_cancelled());
        TaskDeadline deadline = next_task_deadline(*task);
        if (scheduler.worker_cancel) {
            auto cap = TaskClock::now() + kWorkerWaitCap;
            if (!deadline || cap < *deadline)
                deadline = cap;
        }
        bool can_wake = executor.run(*this, *waiter, deadline);
        unwind_abandoned_task_bodies();
        // Nothing could wake the loop: one more poll, and if that leaves
        // nothing pending either, waiting would never end.
        if (can_wake || waiter->woken)
            idle_turns = 0;
        else if (++idle_turns == 2)
            return TevoCoreError::runtime(
                "await would never finish: nothing is left that could settle the task");
    }
}

TaskDeadline TaskRuntime::next_task_deadline(const TaskState& task) {
    // Most tasks wait along a short chain of suspended bodies: followed
    // without the bookkeeping of the general search.
    const TaskState* link = &task;
    for (int hops = 0; hops < 16; ++hops) {
        if (link->settled())
            return std::nullopt;
        switch (link->kind) {
        case TaskKind::Sleep: return link->deadline;
        case TaskKind::AsyncCall:
        case TaskKind::SpawnBlock:
            return link->body ? TaskDeadline() : TaskDeadline(TaskClock::now());
        case TaskKind::AwaitInCall:
        case TaskKind::AwaitInBlock:
            if (!link->awaited)
                return std::nullopt;
            link = link->awaited.get();
            continue;
        case TaskKind::Ready:
        case TaskKind::ChannelRecv:
        case TaskKind::Native: return std::nullopt;
        case TaskKind::All:
        case TaskKind::Race:
        case TaskKind::Timeout: break;
        }
        break;
    }
    TaskDeadline earliest;
    auto consider = [&](TaskClock::time_point when) {
        if (!earliest || when < *earliest)
            earliest = when;
    };
    // Each task counts once, so a ring of tasks waiting for each other ends.
    std::vector<const TaskState*> pending{&task};
    absl::flat_hash_set<const TaskState*> seen;
    while (!pending.empty()) {
        const TaskState* next = pending.back();
        pending.pop_back();
        if (next->settled() || !seen.insert(next).second)
            continue;
        switch (next->kind) {
        case TaskKind::Sleep: consider(next->deadline); break;
        case TaskKind::AsyncCall:
        case TaskKind::SpawnBlock:
            if (!next->body)
                consider(TaskClock::now()); // not started: it can always make progress
            break;
        case TaskKind::AwaitInCall:
        case TaskKind::AwaitInBlock:
            if (next->awaited)
                pending.push_back(next->awaited.get());
            break;
        case TaskKind::All:
        case TaskKind::Race:
            for (const Value& member : next->members)
                if (member.is(Kind::Task))
                    pending.push_back(member.as<TaskState>());
            break;
        case TaskKind::Timeout:
            consider(next->deadline);
            if (next->inner.is(Kind::Task))
                pending.push_back(next->inner.as<TaskState>());
            break;
        case TaskKind::Ready:
        case TaskKind::ChannelRecv:
        case TaskKind::Native: break;
        }
    }
    return earliest;
}

} // namespace tevo
