// An awaited async call that nothing else holds runs on the awaiter's own
// stack, as a plain call does. Only that await could ever poll it, and the
// awaiter does nothing else until it settles, so nobody can tell: the
// call's awaits are the awaiter's own (a body suspends; code outside every
// body runs the loop). A chain of awaited calls is then as deep as plain
// recursion, and a call that never suspends costs no fiber and no switch.
// An await that makes the call itself (`await { f(x) }`, see the lowered
// await_call) need not make the task either: nothing but that await could
// ever see it, so the call's body runs here just the same, and what the
// task would have turned its outcome into is made of the body's result.

#include "common/allocation_failure.h"
#include "runtime/tasks/task_runtime.h"

#include <algorithm>

namespace tevo::tasks {

namespace {

// The call of an awaited task, run here under the denials in force where
// the call was made (as they hold in a body of its own), with `polled` on
// the stack of polls while it runs: the task is being polled, as when its
// body runs. A call run without its task stands there as null, which no
// poll looks for but which still tells a blocking operation that it runs
// inside a task.
Result<Value> run_in_place(TaskRuntime& runtime, TaskState* polled, DynamicScope::Saved& denials,
                           FunctionRef<Result<Value>()> call) {
    TaskRuntimeState& state = runtime.task_state();
    DynamicScope& properties = state.special_props;
    bool denied = denials.layers > 0;
    size_t base = denied ? properties.put_back(denials) : 0;
    std::vector<TaskState*>& polling = state.tasks.polling_stack;
    polling.push_back(polled);
    // A body catches a failed allocation as its own error: so does this.
    Result<Value> result = allocation_failure_as_error([&] { return call(); });
    if (auto entry = std::find(polling.rbegin(), polling.rend(), polled); entry != polling.rend())
        polling.erase(std::next(entry).base());
    if (denied) {
        DynamicScope::Saved opened;
        properties.take_above(base, opened);
    }
    return result;
}

} // namespace

bool may_await_in_place(TaskRuntime& runtime, const TaskState& task) {
    return task.kind == TaskKind::AsyncCall && !task.body && !task.settled() && task.held_once() &&
           !await_fails_at_once(runtime.task_scheduler());
}

Result<Value> await_in_place(TaskRuntime& runtime, Ref<TaskState> task) {
    TRY(runtime.check_worker_cancelled());
    task->status = "running";
    Result<Value> result = run_in_place(runtime, task.get(), task->denials,
                                        [&] { return run_async_call(runtime, *task); });
    // A body cancelled meanwhile fails this await as any of its awaits.
    TaskScheduler& scheduler = runtime.task_scheduler();
    if (await_fails_at_once(scheduler))
        return await_failure_at_once(scheduler);
    settle(scheduler, *task,
           result.is_error() ? rejection_of(result.error())
                             : TaskOutcome::fulfilled(std::move(result.value())));
    return runtime.task_result(*task);
}

} // namespace tevo::tasks

namespace tevo {

Result<Value> TaskRuntime::await_call_in_place(DynamicScope::Saved& denials,
                                               FunctionRef<Result<Value>()> run) {
    // Where an await fails at once, it fails as it always does.
    tasks::TaskScheduler& scheduler = task_scheduler();
    if (tasks::await_fails_at_once(scheduler))
        return tasks::await_failure_at_once(scheduler);
    TRY(check_worker_cancelled());
    Result<Value> result = tasks::run_in_place(*this, nullptr, denials, run);
    if (tasks::await_fails_at_once(scheduler))
        return tasks::await_failure_at_once(scheduler);
    if (result.is_error()) [[unlikely]]
        return tasks::result_of(tasks::rejection_of(result.error()));
    return result;
}

} // namespace tevo
