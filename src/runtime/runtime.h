#pragma once

// One interpreter. `Runtime` is a cheap handle to the state of one
// interpreter; tasks, the host and every library module are written as its
// methods, over the evaluator's (EvalRuntime), the object model's and
// clean-up's, its bases. Everything runs on the thread that built the
// runtime.

#include "common/result.h"
#include "front/ast.h"
#include "passes/optimization_options.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/executor/task_clock.h"
#include "runtime/value/call_arguments.h"
#include "runtime/value/control_flow.h"
#include "runtime/value/environment.h"
#include "runtime/value/value.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {

struct RuntimeInner;
struct FunctionValue;
struct MethodValue;
class LibraryStates;
namespace tasks {
struct TaskScheduler;
}

struct ExecutionOutput {
    std::string stdout_text;
    std::string stderr_text;
};

struct TaskState;
struct TaskOutcome;

class NativeOperation;

class Runtime : public EvalRuntime {
public:
    // A runtime with the native library (made in runtime/embedding, above
    // the core and the library).
    static Runtime with_policy(std::vector<std::filesystem::path> module_roots, RuntimePolicy policy);
    // A runtime whose native modules are the given library's; a worker's
    // runtime is cancelled through `worker_cancel`.
    static Runtime with_library(const NativeLibrary& library,
                                std::vector<std::filesystem::path> module_roots,
                                RuntimePolicy policy, CancelRequest worker_cancel = {});
    // A handle that does not keep the runtime alive, for code the runtime
    // itself runs on stacks it owns (task bodies on their fibers).
    static Runtime unowned(RuntimeInner& inner);
    // The handle an evaluator's handle is the base of (see eval/eval_runtime.h).
    static Runtime& of(EvalRuntime& runtime) { return static_cast<Runtime&>(runtime); }

    // The whole state, for the runtime's own implementation; everything else
    // uses the narrow accessors below (defined with RuntimeInner).
    inline RuntimeInner& inner() const;
    // A handle on this runtime that does not keep it alive, for callbacks it outlives.
    Runtime unowned_handle() const;
    tasks::TaskScheduler& task_scheduler() const;
    // The scope of the innermost running script code, or null outside any.
    EnvRef innermost_caller_scope() const;
    void set_compile_options(CompileOptions options);
    const RuntimePolicy& policy() const;
    const std::vector<std::filesystem::path>& module_roots() const;
    // Whether printed output also goes to the process streams (tests keep it).
    void set_echo_output(bool echo);
    // Whether printed output is kept for the run's result (hosts that only
    // stream it turn that off, so their memory stays flat).
    void set_keep_output(bool keep);
    // Shown each piece of standard output as it is printed; null for none.
    void set_stdout_watcher(std::function<void(std::string_view)> watcher);
    // Whether eligible function bodies run lowered (tests run both ways).
    void set_fast_path(bool enabled);
    // Whether they do; whether a call of the value (a Function or a Method)
    // runs its body lowered, lowering it now if no call has yet; whether the
    // main program's statement running now runs lowered. Tests ask, to show
    // that the fast path reaches what they are written for.
    bool fast_path() const;
    bool runs_lowered(const Value& callable);
    bool top_level_statement_lowered() const;
    // What native library modules keep per runtime (host/library_states.h).
    LibraryStates& library_states();

    // ---- Script runs, builtins, output (host) ----
    Result<ExecutionOutput> run_script_file(const std::filesystem::path& path);
    Result<ExecutionOutput> run_script_file_with_args(const std::filesystem::path& path,
                                                      const std::vector<std::string>& args);
    Result<ExecutionOutput> run_script_source_with_args_and_source_file_inner(
        std::string_view source, const std::vector<std::string>& args, std::optional<std::string> source_file);
    void reset_top_level_execution_state();
    Result<void> emit_semantic_warnings(const ast::Program& program);
    Result<void> call_main_if_present(const EnvRef& global, const std::vector<std::string>& args);
    // The top-level statements, then `__main__`.
    Result<void> run_top_level(ast::List<ast::Stmt*> statements, const EnvRef& global,
                               const std::vector<std::string>& args);
    void install_builtins(const EnvRef& scope);
    Value current_system_value();
    void define_file_const(const EnvRef& scope, std::optional<std::string_view> source_file, bool absolute);
    Result<void> emit_stdout(std::string_view text);
    Result<void> emit_stderr(std::string_view text);
    const ExecutionOutput& output() const;

    // ---- Capabilities ----
    bool is_denied(std::string_view capability);
    Result<void> assert_capability(std::string_view capability, std::string_view message);
    Result<void> warn_blocking_operation(std::string_view operation);

    // ---- Tasks: constructors, polling, awaiting, cancellation ----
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
    Result<Value> run_async_function_body(const Ref<FunctionValue>& function, CallArguments arguments);
    Result<Value> task_result(const TaskState& task);
    // A copy of the outcome; none while the task is unsettled.
    std::optional<TaskOutcome> task_outcome_value(const TaskState& task);
    // One non-blocking step of the task; true when it has settled.
    Result<bool> poll_task(TaskState& task);
    Result<Value> await_value(Value value);
    Result<Value> await_task(Ref<TaskState> task);
    TaskDeadline next_task_deadline(const TaskState& task);
    Result<void> check_worker_cancelled();
    void cancel_task(TaskState& task, const Value& reason);
    void cancel_background_tasks(Value reason);
    // Bodies whose task is gone, left where they suspended: unwound now.
    void unwind_abandoned_task_bodies();
    Result<Value> call_task_method(const Value& task, std::string_view name, Positional arguments);
    Result<Value> call_channel_method(const Value& channel, std::string_view name, Positional arguments);
    Result<Value> call_cancellation_token_method(const Value& token, std::string_view name,
                                                 Positional arguments);
    Result<Value> call_cancellation_source_method(const Value& source, std::string_view name,
                                                  Positional arguments);
    Value make_channel();
    Value make_cancellation_source();

    // ---- Modules ----
    // The exports of the module at an import path: native or a module file
    // under the search roots, loaded once per runtime.
    Result<ExportTable> load_module_exports(std::string_view path);
    // Runs the module file of an import path and caches its exports.
    Result<ExportTable> load_module_file(std::string_view path);
    Result<void> eval_import(const ast::ImportDeclaration* declaration, const EnvRef& scope);
    void bind_null_imports(const ast::ImportDeclaration* declaration, const EnvRef& scope);

private:
    explicit Runtime(std::shared_ptr<RuntimeInner> inner);
};

} // namespace tevo
