// The bodies of async calls and spawned blocks, each on a fiber of its own:
// polling such a task resumes its fiber once; an await inside the body,
// however deep in calls, polls the awaited task and, while it is not
// settled, suspends the fiber back to whoever polled. So a body never waits
// by running the executor, and no await can block another body.

#include "common/allocation_failure.h"
#include "runtime/tasks/task_runtime.h"
#include "runtime/value/function.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo::tasks {

namespace {

Result<Value> run_call(TaskRuntime& runtime, Ref<FunctionValue> function, CallArguments arguments) {
    while (function->body->kind == FunctionBody::Kind::Forwarded)
        function = function->body->forwarded;
    if (function->body->kind == FunctionBody::Kind::Block)
        return runtime.run_function_body(*function, function->env, function->method,
                                         std::move(arguments), false);
    return runtime.run_async_function_body(function, std::move(arguments));
}

} // namespace

Result<Value> run_async_call(TaskRuntime& runtime, TaskState& task) {
    Ref<FunctionValue> invoked = std::move(task.function);
    Result<Value> result = run_call(runtime, invoked, std::move(task.arguments));
    // An async method's invocation has the method scope for its defining
    // scope: once the body has run, the scope is left as a method call
    // leaves it, so that a Ref or closure the body kept in a field of the
    // receiver does not hold the two in a cycle forever.
    if (invoked->method) {
        EnvRef method_scope = invoked->env;
        invoked = {};
        runtime.release_left_scope(method_scope);
    }
    return result;
}

namespace {

Result<Value> run_body(TaskRuntime& runtime, TaskState& task) {
    if (task.kind == TaskKind::AsyncCall)
        return run_async_call(runtime, task);
    EnvRef scope = std::move(task.scope);
    Value value = TRY(runtime.eval_do_expression(task.block, scope));
    // A `return` in the block ends it with the returned value.
    if (std::optional<Value> returned = runtime.take_pending_do_return())
        return std::move(*returned);
    return value;
}

void body_entry(void* argument) {
    auto* body = static_cast<TaskBody*>(argument);
    TaskRuntime& runtime = body->owner->whole_runtime;
    if (body->unwinding)
        body->result = body->unwinding_error();
    else
        body->result = allocation_failure_as_error([&] { return run_body(runtime, *body->task); });
}

void resume(TaskRuntimeState& state, TaskBody& body) {
    TaskScheduler& scheduler = state.tasks;
    body.running = true;
    body.segment.enter(state);
    TaskBody* outer = std::exchange(scheduler.current_body, &body);
    ++scheduler.nested_bodies;
    body.fiber.resume();
    --scheduler.nested_bodies;
    scheduler.current_body = outer;
    body.segment.leave(state);
    body.running = false;
}

// After a resume: a body whose fiber has ended settles its task (unless
// the task settled meanwhile or is gone) and goes.
bool finish_if_ended(TaskScheduler& scheduler, TaskBody& body) {
    if (!body.fiber.finished())
        return false;
    TaskState* task = body.task;
    Result<Value> result = std::move(*body.result);
    scheduler.remove_body(body);
    if (task) {
        task->body = nullptr;
        if (!task->settled())
            settle(scheduler, *task,
                   result.is_error() ? rejection_of(result.error())
                                     : TaskOutcome::fulfilled(std::move(result.value())));
    }
    delete &body;
    return true;
}

// Whether waiting for `awaited` waits, through the tasks that only settle
// after what they await (suspended bodies, all-combinators), for `own`.
bool waits_for(const TaskState& awaited, const TaskState& own) {
    std::vector<const TaskState*> pending{&awaited};
    absl::flat_hash_set<const TaskState*> seen;
    while (!pending.empty()) {
        const TaskState* task = pending.back();
        pending.pop_back();
        if (task == &own)
            return true;
        if (task->settled() || !seen.insert(task).second)
            continue;
        if (task->awaited)
            pending.push_back(task->awaited.get());
        if (task->kind == TaskKind::All)
            for (const Value& member : task->members)
                if (member.is(Kind::Task))
                    pending.push_back(member.as<TaskState>());
    }
    return false;
}

} // namespace

Result<bool> poll_body_task(TaskRuntime& runtime, TaskState& task) {
    TaskRuntimeState& state = runtime.task_state();
    TaskScheduler& scheduler = state.tasks;
    if (!task.body) {
        if (task.kind != TaskKind::AsyncCall && task.kind != TaskKind::SpawnBlock)
            return false;
        ProgramRef program =
            task.kind == TaskKind::SpawnBlock ? task.program : task.function->body->program;
        // Async recursion counts as recursion: each level would take a
        // stack of its own, so the depth has the same guard.
        if (scheduler.nested_bodies >= TaskScheduler::kMaxNestedBodies)
            return TevoCoreError::stack_exhausted();
        auto* body = new TaskBody(state, task, std::move(program));
        if (int error = body->fiber.start(&body_entry, body)) {
            delete body;
            settle(scheduler, task,
                   TaskOutcome::rejected(fmt::format("runtime error: no stack could be had for the "
                                                     "task: the address space is exhausted ({})",
                                                     os_error_text(error))));
            return true;
        }
        scheduler.add_body(*body);
        task.body = body;
        task.status = "running";
    }
    TaskBody& body = *task.body;
    if (body.running)
        return false;
    // A body suspended on a task that is still not settled would only poll
    // it and suspend again: that poll is made here, without the switch.
    if (Ref<TaskState> awaited = task.awaited; awaited && !body.unwinding)
        if (!TRY(runtime.poll_task(*awaited)))
            return task.settled();
    resume(state, body);
    finish_if_ended(scheduler, body);
    return task.settled();
}

Result<Value> await_in_body(TaskRuntime& runtime, TaskBody& body, Ref<TaskState> awaited) {
    for (;;) {
        if (body.unwinding)
            return body.unwinding_error();
        TRY(runtime.check_worker_cancelled());
        if (TRY(runtime.poll_task(*awaited))) {
            if (body.task)
                body.task->awaited = {};
            return runtime.task_result(*awaited);
        }
        if (body.unwinding)
            continue;
        if (TaskState* own = body.task) {
            if (waits_for(*awaited, *own))
                return TevoCoreError::runtime(
                    "await cycle: the task would wait for itself and never finish");
            own->awaited = awaited;
            own->kind = own->kind == TaskKind::AsyncCall || own->kind == TaskKind::AwaitInCall
                            ? TaskKind::AwaitInCall
                            : TaskKind::AwaitInBlock;
            own->status = "waiting";
        }
        body.fiber.suspend();
    }
}

void unwind_body(TaskRuntime& runtime, TaskBody& body, std::string reason) {
    if (!body.unwinding) {
        body.unwinding = true;
        body.unwind_reason = std::move(reason);
    }
    if (body.running)
        return; // it leaves at its next await
    resume(runtime.task_state(), body);
    finish_if_ended(runtime.task_scheduler(), body);
}

TaskScheduler::~TaskScheduler() {
    // Suspended bodies hold scopes and values on their stacks: they leave
    // by their error paths before the runtime goes.
    TaskRuntime& owner = runtime->whole_runtime;
    orphans.clear();
    while (!bodies.empty()) {
        TaskBody* body = bodies.back();
        if (body->task) {
            body->task->body = nullptr;
            body->task = nullptr;
        }
        unwind_body(owner, *body, "shutdown");
        if (!bodies.empty() && bodies.back() == body)
            bodies.pop_back(); // a body that would not end is left behind
        orphans.clear();
    }
    clear_registry();
}

} // namespace tevo::tasks

namespace tevo {

void TaskRuntime::unwind_abandoned_task_bodies() {
    // Unwinding one body may abandon others; each is tried once, and one
    // that is running now unwinds at its next await.
    auto& orphans = task_scheduler().orphans;
    std::vector<tasks::TaskBody*> running;
    while (!orphans.empty()) {
        tasks::TaskBody* body = orphans.back();
        orphans.pop_back();
        if (body->unwind_tried)
            continue;
        if (body->running) {
            running.push_back(body);
            continue;
        }
        body->unwind_tried = true;
        tasks::unwind_body(*this, *body, body->unwind_reason);
    }
    orphans = std::move(running);
}

} // namespace tevo
