// An awaited async call that nothing else holds runs on the awaiter's own
// stack, as a plain call does. Only that await could ever poll it, and the
// awaiter does nothing else until it settles, so nobody can tell: the
// call's awaits are the awaiter's own (a body suspends; code outside every
// body runs the loop). A chain of awaited calls is then as deep as plain
// recursion, and a call that never suspends costs no fiber and no switch.

#include "common/allocation_failure.h"
#include "runtime/tasks/task_runtime.h"

namespace tevo::tasks {

bool may_await_in_place(TaskRuntime& runtime, const TaskState& task) {
    if (task.kind != TaskKind::AsyncCall || task.body || task.settled() || !task.held_once())
        return false;
    const TaskScheduler& scheduler = runtime.task_scheduler();
    // Where an await fails at once, it fails as it always does.
    if (const TaskBody* body = scheduler.current_body)
        return !body->unwinding;
    return !scheduler.executor.running();
}

Result<Value> await_in_place(TaskRuntime& runtime, Ref<TaskState> task) {
    TRY(runtime.check_worker_cancelled());
    TaskRuntimeState& state = runtime.task_state();
    task->status = "running";
    // The denials in force where the call was made hold in it, as they
    // would in a body of its own.
    DynamicScope& properties = state.special_props;
    size_t base = properties.put_back(task->denials);
    // The task is being polled while its call runs, as when its body runs.
    TaskScheduler& scheduler = state.tasks;
    scheduler.polling_stack.push_back(task.get());
    // A body catches a failed allocation as its own error: so does this.
    Result<Value> result =
        allocation_failure_as_error([&] { return run_async_call(runtime, *task); });
    std::erase(scheduler.polling_stack, task.get());
    DynamicScope::Saved opened;
    properties.take_above(base, opened);
    // A body cancelled meanwhile fails this await as any of its awaits.
    if (const TaskBody* body = scheduler.current_body; body && body->unwinding)
        return body->unwinding_error();
    settle(scheduler, *task,
           result.is_error() ? rejection_of(result.error())
                             : TaskOutcome::fulfilled(std::move(result.value())));
    return runtime.task_result(*task);
}

} // namespace tevo::tasks
