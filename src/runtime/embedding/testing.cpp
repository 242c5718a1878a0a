/*
 * Runs a script from a file or a text in a fresh runtime and returns its result together with what
 * it printed. Both entries get their runtime from one helper, which sets the optimisation level,
 * turns echoing off and chooses the fast path before anything is run. The output is read after the
 * run and apart from the result.
 */
#include "runtime/embedding/testing.h"

#include "runtime/runtime.h"

namespace tevo::testing {

namespace {

Runtime quiet_runtime(uint8_t level, std::vector<std::filesystem::path> module_roots,
                      RuntimePolicy policy, bool fast_path) {
    Runtime runtime = Runtime::with_policy(std::move(module_roots), std::move(policy));
    // The options are read, changed in one field and set again, so the rest stay as the runtime
    // was made with.
    CompileOptions options = runtime.compile_options();
    options.optimization = OptimizationOptions::for_level(level);
    runtime.set_compile_options(std::move(options));
    runtime.set_echo_output(false);
    runtime.set_fast_path(fast_path);
    return runtime;
}

} // namespace

ScriptRun run_script_at_level(const std::filesystem::path& script, uint8_t level,
                              std::vector<std::filesystem::path> module_roots, RuntimePolicy policy,
                              bool fast_path) {
    // Replaces whatever debug level the caller's policy carries.
    policy.debug_level = 1;
    Runtime runtime = quiet_runtime(level, std::move(module_roots), std::move(policy), fast_path);
    Result<ExecutionOutput> result = runtime.run_script_file(script);
    return {std::move(result), runtime.output()};
}

ScriptRun run_source_at_level(std::string_view source, uint8_t level, uint32_t debug_level,
                              bool validate, bool fast_path) {
    RuntimePolicy policy;
    policy.debug_level = debug_level;
    Runtime runtime = quiet_runtime(level, {}, std::move(policy), fast_path);
    // Starts from the options the helper has already set, which keeps the optimisation level.
    CompileOptions options = runtime.compile_options();
    options.validate = validate;
    runtime.set_compile_options(std::move(options));
    Result<ExecutionOutput> result = runtime.run_script_source_with_args_and_source_file_inner(
        source, {}, std::string("test.tvx"));
    return {std::move(result), runtime.output()};
}

} // namespace tevo::testing
