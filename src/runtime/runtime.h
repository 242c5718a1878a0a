#pragma once

// One interpreter. `Runtime` is a cheap handle to the state of one
// interpreter; the host and every library module are written as its
// methods, over the modules' (ModuleRuntime), tasks' (TaskRuntime), the
// evaluator's (EvalRuntime), the object model's and clean-up's, its bases.
// Everything runs on the thread that built the runtime.

#include "common/capability.h"
#include "common/result.h"
#include "front/ast.h"
#include "passes/optimization_options.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/executor/task_clock.h"
#include "runtime/modules/module_runtime.h"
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
class LibraryStateTable;

struct ExecutionOutput {
    std::string stdout_text;
    std::string stderr_text;
};

class Runtime : public ModuleRuntime {
public:
    // A runtime with the native library (made in runtime/embedding, above
    // the core and the library).
    static Runtime with_policy(std::vector<std::filesystem::path> module_roots,
                               RuntimePolicy policy);
    // A runtime whose native modules are the given library's; a worker's
    // runtime is cancelled through `worker_cancel`. Stops the process with
    // "tevo-core async executor should initialize" when the runtime's
    // executor cannot be built.
    static Runtime with_library(const NativeLibrary& library,
                                std::vector<std::filesystem::path> module_roots,
                                RuntimePolicy policy, CancelRequest worker_cancel = {});
    // The same, failing instead with the operating-system error's text:
    // for a runtime the process can do without (a worker's).
    static Result<Runtime> try_with_library(const NativeLibrary& library,
                                            std::vector<std::filesystem::path> module_roots,
                                            RuntimePolicy policy, CancelRequest worker_cancel = {});
    // A handle that does not keep the runtime alive, for the runtime's own
    // calls into itself (its hooks, the handle it lends to task bodies).
    static Runtime unowned(RuntimeInner& inner);
    // The handle that a lower layer's handle is the base of (see
    // eval/eval_runtime.h, tasks/task_runtime.h).
    static Runtime& of(EvalRuntime& runtime) { return static_cast<Runtime&>(runtime); }

    // The whole state, for the runtime's own implementation; everything else
    // uses the narrow accessors below (defined with RuntimeInner).
    inline RuntimeInner& inner() const;
    // A handle on this runtime that does not keep it alive, for callbacks it outlives.
    Runtime unowned_handle() const;
    // The scope of the innermost running script code, or null outside any.
    EnvRef innermost_caller_scope() const;
    void set_compile_options(CompileOptions options);
    const RuntimePolicy& policy() const;
    // Whether printed output also goes to the process streams (tests keep it).
    void set_echo_output(bool echo);
    // Whether printed output is kept for the run's result (hosts that only
    // stream it turn that off, so their memory stays flat).
    void set_keep_output(bool keep);
    // Whether eligible function bodies run lowered (tests run both ways).
    void set_fast_path(bool enabled);
    // Whether they do; whether a call of the value (a Function or a Method)
    // runs its body lowered, lowering it now if no call has yet; whether the
    // main program's statement running now runs lowered. Tests ask, to show
    // that the fast path reaches what they are written for.
    bool fast_path() const;
    bool runs_lowered(const Value& callable);
    bool top_level_statement_lowered() const;
    // What native library modules keep per runtime (host/library_states.h):
    // null until the library makes it.
    std::unique_ptr<LibraryStateTable>& library_states();

    // ---- Script runs, builtins, output (host) ----
    Result<ExecutionOutput> run_script_file(const std::filesystem::path& path);
    Result<ExecutionOutput> run_script_file_with_args(const std::filesystem::path& path,
                                                      const std::vector<std::string>& args);
    Result<ExecutionOutput>
    run_script_source_with_args_and_source_file_inner(std::string_view source,
                                                      const std::vector<std::string>& args,
                                                      std::optional<std::string> source_file);
    void reset_top_level_execution_state();
    Result<void> emit_semantic_warnings(const ast::Program& program);
    Result<void> call_main_if_present(const EnvRef& global, const std::vector<std::string>& args);
    // The top-level statements, then `__main__`.
    Result<void> run_top_level(ast::List<ast::Stmt*> statements, const EnvRef& global,
                               const std::vector<std::string>& args);
    void install_builtins(const EnvRef& scope);
    Value current_system_value();
    void define_file_const(const EnvRef& scope, std::optional<std::string_view> source_file,
                           bool absolute);
    Result<void> emit_stdout(std::string_view text);
    Result<void> emit_stderr(std::string_view text);
    const ExecutionOutput& output() const;

    // ---- Capabilities ----
    bool is_denied(Capability capability);
    Result<void> assert_capability(Capability capability, std::string_view message);
    Result<void> warn_blocking_operation(std::string_view operation);

private:
    explicit Runtime(std::shared_ptr<RuntimeInner> inner);
};

} // namespace tevo
