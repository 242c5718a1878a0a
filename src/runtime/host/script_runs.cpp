// Script runs: reading, the per-run reset, parsing, the global scope with
// its builtins, the top-level statements, `__main__`, and the shutdown.

#include "common/allocation_failure.h"
#include "common/names.h"
#include "passes/pipeline.h"
#include "passes/sema.h"
#include "runtime/eval/lowered/main_program.h"
#include "runtime/platform/read_text_file.h"
#include "runtime/runtime_inner.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

Result<ExecutionOutput> Runtime::run_script_file(const std::filesystem::path& path) {
    return run_script_file_with_args(path, {});
}

Result<ExecutionOutput> Runtime::run_script_file_with_args(const std::filesystem::path& path,
                                                           const std::vector<std::string>& args) {
    std::string source = TRY(read_text_file(path));
    return run_script_source_with_args_and_source_file_inner(source, args, path.string());
}

void Runtime::reset_top_level_execution_state() {
    RuntimeInner& state = inner();
    state.output = {};
    state.special_props.reset();
    state.thrown_counter = 0;
    if (state.library_states)
        state.library_states->start_run();
    state.tasks.clear_registry();
}

namespace {

// An exception that the top-level statements (or the clean-up after them)
// let through ends the run as a runtime error; one from `__main__` keeps
// its own kind.
TevoCoreError as_uncaught(TevoCoreError error) {
    if (error.kind() == TevoCoreError::Kind::Thrown)
        return TevoCoreError::runtime(fmt::format("uncaught exception: {}", error.message()));
    return error;
}

} // namespace

Result<ExecutionOutput>
Runtime::run_script_source_with_args_and_source_file_inner(std::string_view source,
                                                           const std::vector<std::string>& args,
                                                           std::optional<std::string> source_file) {
    reset_top_level_execution_state();
    std::optional<std::string_view> file_name;
    if (source_file)
        file_name = *source_file;
    ProgramRef program = TRY(
        parse_program_with_compile_options_and_source_file(source, compile_options(), file_name));
    TRY(emit_semantic_warnings(*program));

    EnvRef global = Environment::make({});
    install_builtins(global);
    define_file_const(global, file_name, false);

    ProgramRef previous = current_program();
    set_current_program(program);
    Result<void> run = allocation_failure_as_error(
        [&] { return run_top_level(program->statements, global, args); });
    // However the run ended, the tasks still running are told so while the
    // globals they may use are still there.
    cancel_background_tasks(Value::string("shutdown"));
    // The run is over: objects whose clean-up still waits are demolished,
    // then those the global variables hold (while the globals they may use
    // are still there; a failure there is the run's error unless the run
    // failed already), then the global scope goes with everything that only
    // it kept alive.
    Result<void> finished = finish_deferred_cleanup();
    if (!finished.is_error())
        finished = demolish_at_run_end(global);
    global->clear();
    // Bodies of tasks that nothing holds any more leave now.
    unwind_abandoned_task_bodies();
    // What the globals and those bodies alone held has been released.
    deferred_cleanup()->run_release_work(*this);
    set_current_program(previous);
    if (run.is_error())
        return run.release_error();
    if (finished.is_error())
        return as_uncaught(finished.release_error());
    return inner().output;
}

Result<void> Runtime::run_top_level(ast::List<ast::Stmt*> statements, const EnvRef& global,
                                    const std::vector<std::string>& args) {
    Result<ControlFlow> statements_run = lowered::run_main_program(*this, statements, global);
    if (statements_run.is_error())
        return as_uncaught(statements_run.release_error());
    ControlFlow outcome = statements_run.release_value();
    switch (outcome.kind) {
    case ControlFlow::Kind::Normal: break;
    case ControlFlow::Kind::Return:
        return TevoCoreError::runtime("return is not valid at top-level scope");
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break:
        return TevoCoreError::runtime("loop control is not valid at top-level scope");
    }
    return call_main_if_present(global, args);
}

Result<void> Runtime::emit_semantic_warnings(const ast::Program& program) {
    if (!compile_options().validate)
        return {};
    std::vector<std::string> warnings;
    sema::collect_statement_warnings(program.statements, warnings);
    for (const std::string& warning : warnings)
        TRY(emit_stderr(warning + "\n"));
    return {};
}

Result<void> Runtime::call_main_if_present(const EnvRef& global,
                                           const std::vector<std::string>& args) {
    std::optional<Value> main = global->get_optional(names().main);
    if (!main)
        return {};
    std::vector<Value> items;
    items.reserve(args.size());
    for (const std::string& arg : args)
        items.push_back(Value::string(arg));
    CallArguments arguments;
    arguments.positional.push_back(make_array(Kind::Array, std::move(items)));
    bool is_async = main->is(Kind::Function) && main->as<FunctionValue>()->is_async;
    Value result = TRY(call_value(*main, std::move(arguments)));
    if (is_async)
        TRY(await_value(std::move(result)));
    return {};
}

} // namespace tevo
