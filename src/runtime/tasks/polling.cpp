// One non-blocking step of a task, by its kind, and reading a settled
// task's result. A poll that finds its task not settled registers whoever
// waits now (a driver or an await loop) where the task would make
// progress, so that the loop can sleep until then.

#include "common/number_text.h"
#include "runtime/tasks/task_runtime.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

namespace tevo {

namespace tasks {

TaskOutcome rejection_of(const TevoCoreError& error) {
    if (error.kind() == TevoCoreError::Kind::Thrown)
        return TaskOutcome::rejected(error.message(), error.exception_class());
    return TaskOutcome::rejected(error.display());
}

Result<Value> result_of(const TaskOutcome& outcome) {
    switch (outcome.kind) {
    case TaskOutcome::Kind::Fulfilled: return outcome.value;
    case TaskOutcome::Kind::Rejected:
        return TevoCoreError::thrown_as(outcome.text, outcome.exception_class);
    case TaskOutcome::Kind::Cancelled:
        return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, outcome.text);
    }
    return Value();
}

} // namespace tasks

namespace {

using tasks::settle;

TaskState* member_task(const Value& member) {
    return member.is(Kind::Task) ? member.as<TaskState>() : nullptr;
}

void cancel_members_except(TaskRuntime& runtime, const std::vector<Value>& members,
                           const TaskState* spared, std::string_view reason) {
    for (const Value& member : members)
        if (TaskState* task = member_task(member); task && task != spared)
            runtime.cancel_task(*task, Value::string(reason));
}

Result<void> step_all(TaskRuntime& runtime, TaskState& task) {
    std::vector<Value> members = task.members;
    std::vector<Value> results;
    results.reserve(members.size());
    bool all_settled = true;
    for (const Value& member : members) {
        TaskState* inner = member_task(member);
        if (!inner) {
            results.push_back(member);
            continue;
        }
        if (!TRY(runtime.poll_task(*inner))) {
            results.emplace_back();
            all_settled = false;
            continue;
        }
        if (inner->outcome->kind == TaskOutcome::Kind::Fulfilled) {
            results.push_back(inner->outcome->value);
            continue;
        }
        TaskOutcome failure = *inner->outcome;
        cancel_members_except(runtime, members, inner, "Task cancelled");
        if (!task.settled())
            settle(runtime.task_scheduler(), task, std::move(failure));
        return {};
    }
    if (all_settled)
        settle(runtime.task_scheduler(), task,
               TaskOutcome::fulfilled(make_array(Kind::Array, std::move(results))));
    return {};
}

Result<void> step_race(TaskRuntime& runtime, TaskState& task) {
    std::vector<Value> members = task.members;
    for (const Value& member : members) {
        TaskState* inner = member_task(member);
        if (inner && !TRY(runtime.poll_task(*inner)))
            continue;
        TaskOutcome winner = inner ? *inner->outcome : TaskOutcome::fulfilled(member);
        cancel_members_except(runtime, members, inner, "race loser cancelled");
        if (!task.settled())
            settle(runtime.task_scheduler(), task, std::move(winner));
        return {};
    }
    return {};
}

// A result that has settled wins over a deadline that passed meanwhile:
// the inner task is polled first.
Result<void> step_timeout(TaskRuntime& runtime, TaskState& task) {
    TaskState* inner = member_task(task.inner);
    if (!inner) {
        settle(runtime.task_scheduler(), task, TaskOutcome::fulfilled(task.inner));
        return {};
    }
    Ref<TaskState> keep = Ref<TaskState>::retained(inner);
    if (TRY(runtime.poll_task(*inner))) {
        if (!task.settled())
            settle(runtime.task_scheduler(), task, *inner->outcome);
        return {};
    }
    if (task.settled() || TaskClock::now() < task.deadline)
        return {};
    std::string message = fmt::format("timeout after {}s", number_text(task.seconds));
    runtime.cancel_task(*inner, Value::string(message));
    if (!task.settled())
        settle(runtime.task_scheduler(), task,
               TaskOutcome::rejected(ExceptionClass::Timeout, message));
    return {};
}

void step_channel_receive(TaskRuntime& runtime, TaskState& task) {
    ChannelState& channel = *task.channel;
    if (!channel.queue.empty()) {
        Value value = std::move(channel.queue.front());
        channel.queue.pop_front();
        settle(runtime.task_scheduler(), task, TaskOutcome::fulfilled(std::move(value)));
    } else if (channel.closed) {
        settle(runtime.task_scheduler(), task, TaskOutcome::fulfilled(Value()));
    } else if (Waiter* waiter = runtime.task_scheduler().executor.current_waiter()) {
        channel.receivers.add(*waiter);
    }
}

Result<void> step(TaskRuntime& runtime, TaskState& task) {
    switch (task.kind) {
    case TaskKind::Ready:
    case TaskKind::Native: return {};
    case TaskKind::Sleep:
        // A yield's deadline has passed at once: whoever polled it waits
        // one round of the ready tasks, as for any passed deadline.
        if (std::exchange(task.yield_pending, false))
            return {};
        if (TaskClock::now() >= task.deadline)
            settle(runtime.task_scheduler(), task, TaskOutcome::fulfilled(Value()));
        return {};
    case TaskKind::AsyncCall:
    case TaskKind::AwaitInCall:
    case TaskKind::SpawnBlock:
    case TaskKind::AwaitInBlock: TRY(tasks::poll_body_task(runtime, task)); return {};
    case TaskKind::All: return step_all(runtime, task);
    case TaskKind::Race: return step_race(runtime, task);
    case TaskKind::Timeout: return step_timeout(runtime, task);
    case TaskKind::ChannelRecv: step_channel_receive(runtime, task); return {};
    }
    return {};
}

} // namespace

Result<bool> TaskRuntime::poll_task(TaskState& task) {
    if (task.settled())
        return true;
    tasks::TaskScheduler& scheduler = task_scheduler();
    auto& polling = scheduler.polling_stack;
    // A task whose poll is already in progress further up is not settled.
    if (std::find(polling.begin(), polling.end(), &task) != polling.end())
        return false;
    Ref<TaskState> keep = Ref<TaskState>::retained(&task);
    // A task with a driver of its own is watched by that driver: whoever
    // else polls it waits only for it to settle, not for what it waits on.
    tasks::Executor& executor = scheduler.executor;
    Waiter* waiter = executor.current_waiter();
    bool driven_elsewhere = task.driver && waiter != task.driver;
    if (driven_elsewhere)
        executor.set_current_waiter(nullptr);
    polling.push_back(&task);
    Result<void> stepped = step(*this, task);
    if (driven_elsewhere)
        executor.set_current_waiter(waiter);
    if (!polling.empty() && polling.back() == &task)
        polling.pop_back();
    else if (auto entry = std::find(polling.rbegin(), polling.rend(), &task);
             entry != polling.rend())
        polling.erase(std::next(entry).base());
    TRY(std::move(stepped));
    if (task.settled())
        return true;
    if (waiter)
        task.waiters.add(*waiter);
    if (driven_elsewhere)
        executor.make_ready(*task.driver); // it re-registers where the task now waits
    return false;
}

std::optional<TaskOutcome> TaskRuntime::task_outcome_value(const TaskState& task) {
    return task.outcome;
}

Result<Value> TaskRuntime::task_result(const TaskState& task) {
    if (!task.outcome)
        return TevoCoreError::runtime("task is not complete");
    return tasks::result_of(*task.outcome);
}

} // namespace tevo
