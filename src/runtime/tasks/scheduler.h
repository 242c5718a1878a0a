#pragma once

// The task scheduler's share of a runtime: the registry of spawned tasks,
// the stacks of task polls and of async bodies run in place, the bodies on
// fibers, and the executor.

#include "common/result.h"
#include "runtime/executor/executor.h"
#include "runtime/executor/fiber.h"
#include "runtime/executor/task_state.h"
#include "runtime/tasks/execution_segment.h"

#include <optional>
#include <string>
#include <vector>

namespace tevo {

struct TaskRuntimeState;
class TaskRuntime;

namespace tasks {

struct TaskScheduler;

// The body of an async call or a spawned block, running on a fiber of its
// own. The scheduler owns it from its start until its fiber ends.
struct TaskBody {
    TaskBody(TaskRuntimeState& runtime, TaskState& of, ProgramRef program)
        : owner(&runtime), task(&of), segment(std::move(program), std::move(of.denials)) {}

    TaskRuntimeState* owner;
    TaskState* task; // null once the task is gone
    size_t slot = 0; // in the scheduler's list of bodies
    Fiber fiber;
    ExecutionSegment segment;
    bool running = false;
    // Set once the task is cancelled or gone: every await of the body fails
    // at once with a CancelledException for `unwind_reason`, so that the body leaves by its error
    // paths and cleans up its scopes.
    bool unwinding = false;
    bool unwind_tried = false;
    std::string unwind_reason;
    uint32_t unwind_catches = 0;         // errors caught since `unwinding` was set
    std::optional<Result<Value>> result; // how the body ended

    // What every await of the body fails with once it is unwinding.
    TevoCoreError unwinding_error() const {
        return TevoCoreError::thrown_exception(ExceptionClass::Cancelled, unwind_reason);
    }

    // A body that keeps catching once it is told of its cancellation (its
    // own, or whatever fails after it) would never end, nor a shutdown with
    // it: after this many catches it is abandoned, and no catch clause in
    // it takes anything more, so it leaves through its clean-up paths.
    static constexpr uint32_t kUnwindCatches = 1000;
};

struct TaskScheduler {
    explicit TaskScheduler(TaskRuntimeState& owner) : runtime(&owner) {}
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;
    // Unwinds the bodies still suspended, then lets the executor go.
    ~TaskScheduler();

    TaskRuntimeState* runtime;

    // The spawned tasks not yet settled, in registration order; a settled
    // one leaves a hole, closed up once holes are the majority.
    std::vector<Ref<TaskState>> registry;
    size_t registry_holes = 0;
    void register_task(const Ref<TaskState>& task);
    void unregister_task(TaskState& task);
    std::vector<Ref<TaskState>> registered_tasks() const;
    void clear_registry();

    std::vector<TaskState*> polling_stack;
    std::vector<const FunctionValue*> async_body_stack;
    // Present in a worker's runtime: set by the parent to cancel it.
    CancelRequest worker_cancel;

    TaskBody* current_body = nullptr; // the body whose code runs now
    // Bodies resumed one inside another (a body polling the body it
    // awaits): async recursion, each level holding a stack of its own.
    uint32_t nested_bodies = 0;
    static constexpr uint32_t kMaxNestedBodies = 1000;
    // Whether the body running now may catch an error; each catch of a body
    // being unwound counts towards its abandonment.
    bool may_catch() {
        if (!current_body || !current_body->unwinding)
            return true;
        return ++current_body->unwind_catches <= TaskBody::kUnwindCatches;
    }
    std::vector<TaskBody*> bodies;  // every started body whose fiber has not ended
    std::vector<TaskBody*> orphans; // suspended bodies whose task is gone
    void add_body(TaskBody& body);
    void remove_body(TaskBody& body);

    Executor executor;
};

// Settles an unsettled task: status and outcome, its waiters woken, the
// registry left, and the payload a settled task no longer needs let go.
void settle(TaskScheduler& scheduler, TaskState& task, TaskOutcome outcome);
// The outcome of a task whose work failed: a thrown error keeps its text,
// any other error its display text.
TaskOutcome rejection_of(const TevoCoreError& error);
// What an await of a task with this outcome gives.
Result<Value> result_of(const TaskOutcome& outcome);

// Task bodies on fibers (task_bodies.cpp).
// Runs the function of an async call on the stack it is called on.
Result<Value> run_async_call(TaskRuntime& runtime, TaskState& task);
// Starts or resumes the body of the task; true once the task has settled.
Result<bool> poll_body_task(TaskRuntime& runtime, TaskState& task);
// An await inside a body: suspends the body until the awaited task settles.
Result<Value> await_in_body(TaskRuntime& runtime, TaskBody& body, Ref<TaskState> awaited);
// Makes a body leave by its error paths now (or at its next await when it
// is running), every await failing with `text`.
void unwind_body(TaskRuntime& runtime, TaskBody& body, std::string reason);

// Whether an await made now fails before it looks at what it awaits:
// inside a body being unwound, or outside every body while the executor
// runs; and the error it fails with.
inline bool await_fails_at_once(const TaskScheduler& scheduler) {
    return scheduler.current_body ? scheduler.current_body->unwinding
                                  : scheduler.executor.running();
}
TevoCoreError await_failure_at_once(const TaskScheduler& scheduler);

// Awaited calls run in place (awaited_in_place.cpp).
// Whether an await of the task may run its call on the awaiter's stack.
bool may_await_in_place(TaskRuntime& runtime, const TaskState& task);
Result<Value> await_in_place(TaskRuntime& runtime, Ref<TaskState> task);

} // namespace tasks
} // namespace tevo
