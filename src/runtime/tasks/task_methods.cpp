// The methods of Task, Channel, CancellationToken and CancellationSource
// values, and cancelling a task.

#include "runtime/collection/common.h"
#include "runtime/tasks/task_runtime.h"

#include <fmt/format.h>

namespace tevo {

namespace {

using collection::common::require_arity;

TevoCoreError unsupported(std::string_view name, std::string_view kind) {
    return TevoCoreError::thrown(fmt::format("unsupported method '{}' for {}", name, kind));
}

// Callers check beforehand that there is at most one argument. A given reason is moved out as it
// is, whatever its kind, and becomes text only where it is rendered.
Value cancel_reason(Positional& arguments) {
    return arguments.empty() ? Value::string("Task cancelled") : std::move(arguments[0]);
}

} // namespace

// Settles the task as cancelled first, then passes the cancellation on to what it waits for, and
// last unwinds its own body. A settled task is left alone, which also ends the recursion when
// tasks are reached twice.
void TaskRuntime::cancel_task(TaskState& task, const Value& reason) {
    if (task.settled())
        return;
    // Settling takes the task out of the registry, which may hold the last reference, and the task
    // is still used afterwards.
    Ref<TaskState> keep = Ref<TaskState>::retained(&task);
    // The flag is set before the driver is stepped below, so that this step already finds the
    // request.
    if (task.kind == TaskKind::Native && task.cancel_request)
        task.cancel_request->store(true);
    // The tasks to cancel along are gathered before the settling, which lets go of the payload
    // that names them.
    std::vector<Ref<TaskState>> along;
    // Members need not be tasks: for an `All` over a task, the same task again and the number 5,
    // the number is skipped and the second cancel returns at once.
    auto add = [&](const Value& value) {
        if (value.is(Kind::Task))
            along.push_back(value.ref<TaskState>());
    };
    switch (task.kind) {
    case TaskKind::AwaitInCall:
    case TaskKind::AwaitInBlock:
        if (task.awaited)
            along.push_back(task.awaited);
        break;
    case TaskKind::All:
    case TaskKind::Race:
        for (const Value& member : task.members)
            add(member);
        break;
    case TaskKind::Timeout: add(task.inner); break;
    default: break;
    }
    std::string text = reason.render();
    // From here on the task counts as settled, so a body that ends while it unwinds cannot replace
    // the cancelled outcome with its own.
    tasks::settle(task_scheduler(), task, TaskOutcome::cancelled(text));
    // A native task's driver steps at once: a polled operation lets go of
    // what it holds (a child is killed) rather than at the next wait.
    if (task.kind == TaskKind::Native && task.driver)
        task.driver->step(*this);
    for (const Ref<TaskState>& other : along)
        cancel_task(*other, Value::string(text));
    // A suspended body leaves by its error paths, cleaning up its scopes.
    if (tasks::TaskBody* body = task.body)
        tasks::unwind_body(*this, *body, text);
}

void TaskRuntime::cancel_background_tasks(Value reason) {
    // The loop runs over a list returned by value, because each cancel may unregister several
    // tasks. Those settled along with an earlier one are skipped by `cancel_task`.
    for (const Ref<TaskState>& task : task_scheduler().registered_tasks())
        cancel_task(*task, reason);
}

Result<Value> TaskRuntime::call_task_method(const Value& task_value, std::string_view name,
                                            Positional arguments) {
    TaskState& task = *task_value.as<TaskState>();
    if (name == "done" || name == "is_done" || name == "poll" || name == "status") {
        TRY(require_arity(name, arguments, 0));
        // All four names take one step of the task, so even asking for the status can move it
        // forward; the status is read after that step.
        bool settled = TRY(poll_task(task));
        if (name == "status")
            return Value::string(task.status);
        return Value::boolean(settled);
    }
    if (name == "cancel") {
        if (arguments.size() > 1)
            return TevoCoreError::runtime("task.cancel() expects an optional reason");
        cancel_task(task, cancel_reason(arguments));
        return task_value;
    }
    return unsupported(name, "Task");
}

Result<Value> TaskRuntime::call_channel_method(const Value& channel_value, std::string_view name,
                                               Positional arguments) {
    Ref<ChannelState> channel = channel_value.ref<ChannelState>();
    if (name == "send") {
        TRY(require_arity(name, arguments, 1));
        // A closed channel gives a rejected task, so the failure shows when the task is awaited
        // and not at the call.
        if (channel->closed)
            return task_rejected(ExceptionClass::ChannelClosed, "send on closed channel");
        // The queue gets its copy before the argument is moved into the result.
        channel->queue.push_back(arguments[0]);
        channel->receivers.wake_all();
        return task_resolved(std::move(arguments[0]));
    }
    if (name == "recv") {
        TRY(require_arity(name, arguments, 0));
        // Neither the queue nor `closed` is looked at here: the task only keeps a reference to the
        // channel and is returned waiting.
        auto task = Ref<TaskState>::make();
        task->kind = TaskKind::ChannelRecv;
        task->status = "waiting";
        task->channel = std::move(channel);
        return task_value(std::move(task));
    }
    if (name == "close") {
        TRY(require_arity(name, arguments, 0));
        // Set before the wake, so that woken receivers find the channel closed. Values already
        // queued stay there.
        channel->closed = true;
        channel->receivers.wake_all();
        return Value();
    }
    return unsupported(name, "Channel");
}

Result<Value> TaskRuntime::call_cancellation_token_method(const Value& token, std::string_view name,
                                                          Positional arguments) {
    Ref<CancellationState> state = token.ref<CancellationState>();
    if (name == "watch") {
        TRY(require_arity(name, arguments, 1));
        if (!arguments[0].is(Kind::Task))
            return TevoCoreError::runtime("watch() expects a Task");
        // A source's cancel goes through the list as it stands at that moment, so a task watched
        // afterwards is cancelled here instead of being listed.
        if (state->cancelled)
            cancel_task(*arguments[0].as<TaskState>(), Value(state->reason));
        else
            state->watched.push_back(arguments[0].ref<TaskState>());
        return std::move(arguments[0]);
    }
    if (name == "reason") {
        TRY(require_arity(name, arguments, 0));
        return state->reason;
    }
    if (name == "cancelled") {
        TRY(require_arity(name, arguments, 0));
        return Value::boolean(state->cancelled);
    }
    if (name == "throw_if_cancelled") {
        TRY(require_arity(name, arguments, 0));
        if (state->cancelled)
            return TevoCoreError::thrown_exception(ExceptionClass::Cancelled,
                                                   state->reason.render());
        return Value();
    }
    return unsupported(name, "CancellationToken");
}

Result<Value> TaskRuntime::call_cancellation_source_method(const Value& source,
                                                           std::string_view name,
                                                           Positional arguments) {
    Ref<CancellationState> state = source.ref<CancellationState>();
    if (name == "token") {
        TRY(require_arity(name, arguments, 0));
        // The token shares the source's state, so a later cancel shows through tokens handed out
        // before it.
        return Value::from(Kind::CancellationToken, std::move(state));
    }
    if (name == "cancel") {
        if (arguments.size() > 1)
            return TevoCoreError::runtime("cancel() expects an optional reason");
        // Flag and reason are set before the first task is cancelled, since bodies unwound by it
        // may ask the token.
        state->cancelled = true;
        state->reason = cancel_reason(arguments);
        // A copy with references of its own keeps the loop apart from changes to the list while
        // bodies unwind.
        std::vector<Ref<TaskState>> watched = state->watched;
        for (const Ref<TaskState>& task : watched)
            cancel_task(*task, Value(state->reason));
        return Value();
    }
    // Source and token values hold the same kind of state, so the token's method can answer for
    // the source.
    if (name == "reason" || name == "cancelled")
        return call_cancellation_token_method(source, name, std::move(arguments));
    return unsupported(name, "CancellationSource");
}

} // namespace tevo
