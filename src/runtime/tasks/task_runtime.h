#pragma once

// Tasks as a layer of their own, above the evaluator and below the modules
// and the host. `TaskRuntime` is the part of a `Runtime` handle that makes,
// polls, awaits and cancels tasks and answers the methods of the task
// kinds; `TaskRuntimeState` is the part of the interpreter's state that it
// owns (the scheduler). The layers above reach it as before: Runtime
// derives from TaskRuntime, and the evaluator asks through the host's
// EvalHooks.
//
// The tasks layer never makes a handle of its own either: task bodies and
// the scheduler's shutdown use the whole handle the state lends them, and
// the drivers pass on the handle they are stepped with, so every
// TaskRuntime is the base of a `Runtime` (a library's native operation
// takes it back as one with `Runtime::of`).

#include "common/function_ref.h"
#include "common/result.h"
#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/executor/dynamic_scope.h"
#include "runtime/executor/task_clock.h"
#include "runtime/executor/task_state.h"
#include "runtime/tasks/scheduler.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo {

struct FunctionValue;
class NativeOperation;
class TaskRuntime;

// Each layer's state is a base, the lowest first.
struct TaskRuntimeState : EvalState {
    TaskRuntimeState(CleanupHooks& cleanup, ObjectHooks& objects, EvalHooks& hooks,
                     const NativeLibrary& library, collection::ScriptCalls& collections,
                     TaskRuntime& whole)
        : EvalState(cleanup, objects, hooks, library, collections), whole_runtime(whole),
          tasks(*this) {}
    TaskRuntimeState(const TaskRuntimeState&) = delete;
    TaskRuntimeState& operator=(const TaskRuntimeState&) = delete;
    ~TaskRuntimeState() { shut_down_tasks(); }

    // A handle on the whole runtime that does not keep it alive, lent to
    // the task bodies the scheduler starts on fibers of their own.
    TaskRuntime& whole_runtime;

    // The scheduler goes before the rest of the runtime, whose state the
    // suspended task bodies it unwinds still use: the whole state shuts it
    // down first thing as it goes (or this part does, as it goes itself).
    void shut_down_tasks() {
        if (!std::exchange(m_tasks_shut_down, true))
            tasks.~TaskScheduler();
    }
    union {
        tasks::TaskScheduler tasks;
    };

private:
    bool m_tasks_shut_down = false;
};

class TaskRuntime : public EvalRuntime {
public:
    // The tasks layer's state, for its own implementation.
    TaskRuntimeState& task_state() const { return static_cast<TaskRuntimeState&>(*m_state); }
    tasks::TaskScheduler& task_scheduler() const { return task_state().tasks; }

    // ---- Constructors ----
    Value task_resolved(Value value);
    Value task_rejected(std::string text);
    Value task_rejected(ExceptionClass klass, std::string_view message);
    Value task_sleep(double seconds);
    Value task_yield();
    Value task_timeout(Value inner, double seconds);
    Value task_all(std::vector<Value> members);
    Value task_race(std::vector<Value> members);
    // A native operation of a library module as a Task: it starts when the
    // executor next runs and settles the task when it ends. Cancelling the
    // task sets `cancel` (when given), which the operation watches.
    Value task_native_async(std::unique_ptr<NativeOperation> operation, CancelRequest cancel);
    Value make_async_call_task(Ref<FunctionValue> function, CallArguments arguments);
    Value spawn_block(const ast::BlockStatement* block, const EnvRef& scope);
    // Runs an async function's body in place: calls of that same function
    // value from inside it are synchronous.
    Result<Value> run_async_function_body(const Ref<FunctionValue>& function,
                                          CallArguments arguments);
    Value make_channel();
    Value make_cancellation_source();

    // ---- Polling, awaiting, cancellation ----
    Result<Value> task_result(const TaskState& task);
    // A copy of the outcome; none while the task is unsettled.
    std::optional<TaskOutcome> task_outcome_value(const TaskState& task);
    // One non-blocking step of the task; true when it has settled.
    Result<bool> poll_task(TaskState& task);
    Result<Value> await_value(Value value);
    // An await of an async function's call that the await itself makes,
    // with no task made: `run`, the function's body run as a plain call,
    // runs as the task's call would (see awaited_in_place.cpp).
    Result<Value> await_call_in_place(DynamicScope::Saved& denials,
                                      FunctionRef<Result<Value>()> run);
    Result<Value> await_task(Ref<TaskState> task);
    TaskDeadline next_task_deadline(const TaskState& task);
    Result<void> check_worker_cancelled();
    void cancel_task(TaskState& task, const Value& reason);
    void cancel_background_tasks(Value reason);
    // Bodies whose task is gone, left where they suspended: unwound now.
    void unwind_abandoned_task_bodies();

    // ---- The methods of the task kinds ----
    Result<Value> call_task_method(const Value& task, std::string_view name, Positional arguments);
    Result<Value> call_channel_method(const Value& channel, std::string_view name,
                                      Positional arguments);
    Result<Value> call_cancellation_token_method(const Value& token, std::string_view name,
                                                 Positional arguments);
    Result<Value> call_cancellation_source_method(const Value& source, std::string_view name,
                                                  Positional arguments);

protected:
    explicit TaskRuntime(std::shared_ptr<TaskRuntimeState> state) : EvalRuntime(std::move(state)) {}
};

} // namespace tevo
