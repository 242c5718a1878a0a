// Every way a Task comes to be, and the Channel and CancellationSource
// records.

#include "common/system_wait.h"
#include "runtime/tasks/drivers.h"
#include "runtime/tasks/task_runtime.h"
#include "runtime/value/function.h"

#include <cmath>

namespace tevo {

namespace {

// Builds task records that are settled from the start, wait on a deadline, or carry a payload for
// a later poll. new_task sets the kind and status, the caller fills in the fields that kind needs,
// and task_value wraps the record as a Value. Combinators, spawned blocks and native operations
// also get a driver on the executor, started once those fields are in place. Sleeps and async
// calls get no driver here, so they advance when something polls them.
Ref<TaskState> new_task(TaskKind kind, const char* status) {
    auto task = Ref<TaskState>::make();
    task->kind = kind;
    task->status = status;
    return task;
}

// Zero, negatives, NaN and infinities wait nothing.
double clamp_seconds(double seconds) {
    // The finite test is what stops positive infinity, which would pass the comparison. So 2.5
    // stays 2.5, while -3 becomes 0.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// A wait too long for the clock ends at the clock's last instant instead
// of wrapping round.
TaskClock::time_point deadline_after(double seconds) {
    TaskClock::time_point now = TaskClock::now();
    if (seconds <= 0)
        return now;
    TaskClock::duration wait = system_wait::positive<TaskClock::duration>(seconds);
    return system_wait::deadline_after(now, wait).value_or(TaskClock::time_point::max());
}

} // namespace

Value TaskRuntime::task_resolved(Value value) {
    auto task = new_task(TaskKind::Ready, "fulfilled");
    // The outcome is stored directly rather than through settle, because a new record has no
    // waiters to wake and no registry slot to give up.
    task->outcome = TaskOutcome::fulfilled(std::move(value));
    return task_value(std::move(task));
}

Value TaskRuntime::task_rejected(std::string text) {
    auto task = new_task(TaskKind::Ready, "rejected");
    task->outcome = TaskOutcome::rejected(std::move(text));
    return task_value(std::move(task));
}

Value TaskRuntime::task_rejected(ExceptionClass klass, std::string_view message) {
    auto task = new_task(TaskKind::Ready, "rejected");
    task->outcome = TaskOutcome::rejected(klass, message);
    return task_value(std::move(task));
}

Value TaskRuntime::task_sleep(double seconds) {
    auto task = new_task(TaskKind::Sleep, "sleeping");
    // Time counts from creation, not from the first await. No timer is armed here: a sleep of 0.5
    // polled after 0.3 seconds stays unsettled, and a poll at 0.5 or later fulfils it.
    task->deadline = deadline_after(clamp_seconds(seconds));
    return task_value(std::move(task));
}

Value TaskRuntime::task_yield() {
    // Cancellation comes back as a rejected task, so the caller gets a Task on both paths.
    if (check_worker_cancelled().is_error())
        return task_rejected(ExceptionClass::Cancelled, "worker cancelled");
    Value task = task_sleep(0);
    // A zero sleep would settle at its first poll. The flag makes that poll report not settled and
    // clear the flag, so the second poll fulfils the task.
    task.as<TaskState>()->yield_pending = true;
    return task;
}

Value TaskRuntime::task_timeout(Value inner_value, double seconds) {
    auto task = new_task(TaskKind::Timeout, "waiting");
    // The clamped value is kept beside the deadline because the timeout message prints it.
    task->seconds = clamp_seconds(seconds);
    task->deadline = deadline_after(task->seconds);
    task->inner = std::move(inner_value);
    tasks::start_scheduled_driver(task_scheduler(), task);
    return task_value(std::move(task));
}

Value TaskRuntime::task_all(std::vector<Value> members) {
    auto task = new_task(TaskKind::All, "waiting");
    // Members may mix tasks and plain values. A plain value keeps its place in the results, so 3
    // and a task yielding 5 give an array of 3 and 5; an empty list gives an empty array.
    task->members = std::move(members);
    tasks::start_scheduled_driver(task_scheduler(), task);
    return task_value(std::move(task));
}

Value TaskRuntime::task_race(std::vector<Value> members) {
    auto task = new_task(TaskKind::Race, "waiting");
    task->members = std::move(members);
    tasks::start_scheduled_driver(task_scheduler(), task);
    return task_value(std::move(task));
}

Value TaskRuntime::task_native_async(std::unique_ptr<NativeOperation> operation,
                                     CancelRequest cancel) {
    auto task = new_task(TaskKind::Native, "pending");
    // The driver dereferences the flag when it runs the operation, so there must be one even when
    // the caller gave none.
    if (!cancel)
        cancel = std::make_shared<std::atomic<bool>>(false);
    // Copied here and moved below, so that the task and the driver share one flag.
    task->cancel_request = cancel;
    auto driver = Ref<tasks::NativeDriver>::make(task, std::move(operation), std::move(cancel));
    task->driver = driver.get();
    task_scheduler().executor.start(std::move(driver));
    return task_value(std::move(task));
}

Value task_native_polled(TaskRuntime& runtime, std::unique_ptr<PolledOperation> operation,
                         CancelRequest cancel) {
    auto task = new_task(TaskKind::Native, "pending");
    if (!cancel)
        cancel = std::make_shared<std::atomic<bool>>(false);
    task->cancel_request = cancel;
    auto driver = Ref<tasks::PolledDriver>::make(task, std::move(operation), std::move(cancel));
    task->driver = driver.get();
    runtime.task_scheduler().executor.start(std::move(driver));
    return task_value(std::move(task));
}

Value TaskRuntime::make_async_call_task(Ref<FunctionValue> function, CallArguments arguments) {
    auto task = new_task(TaskKind::AsyncCall, "pending");
    task->function = std::move(function);
    task->arguments = std::move(arguments);
    // Taken at the call, because the body may first run later, when a poller has other denials in
    // force.
    task->denials = task_state().special_props.denials_in_force();
    return task_value(std::move(task));
}

Value TaskRuntime::spawn_block(const ast::BlockStatement* block, const EnvRef& scope) {
    auto task = new_task(TaskKind::SpawnBlock, "pending");
    task->scope = scope;
    task->block = block;
    task->program = current_program();
    task->denials = task_state().special_props.denials_in_force();
    tasks::TaskScheduler& scheduler = task_scheduler();
    // Registered before the driver starts, so the slot exists before anything can settle the task
    // and unregister it.
    scheduler.register_task(task);
    tasks::start_scheduled_driver(scheduler, task);
    return task_value(std::move(task));
}

Result<Value> TaskRuntime::run_async_function_body(const Ref<FunctionValue>& function,
                                                   CallArguments arguments) {
    auto& stack = task_scheduler().async_body_stack;
    stack.push_back(function.get());
    Result<Value> result = call_function_body(function, std::move(arguments));
    // Errors come back in the Result, so this pop runs for them too. If the body is suspended
    // meanwhile, ExecutionSegment takes the entry off and puts it back before resuming, which
    // keeps push and pop matched.
    stack.pop_back();
    return result;
}

Value TaskRuntime::make_channel() {
    return Value::from(Kind::Channel, Ref<ChannelState>::make());
}

Value TaskRuntime::make_cancellation_source() {
    return Value::from(Kind::CancellationSource, Ref<CancellationState>::make());
}

} // namespace tevo
