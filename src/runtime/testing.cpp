/*
 * Runs one script in a fresh runtime at a given optimization level and hands back its result
 * together with the output it produced.
 */
#include "runtime/testing.h"

#include "runtime/runtime_inner.h"

namespace tevo::testing {

ScriptRun run_script_at_level(const std::filesystem::path& script, uint8_t level,
                              std::vector<std::filesystem::path> module_roots) {
    RuntimePolicy policy;
    policy.debug_level = 1;
    Runtime runtime = Runtime::with_policy(std::move(module_roots), std::move(policy));
    runtime.inner().compile_options.optimization = OptimizationOptions::for_level(level);
    runtime.inner().echo_output = false;
    Result<ExecutionOutput> result = runtime.run_script_file(script);
    // A failed script comes back the same way, its error inside the result.
    return {std::move(result), runtime.output()};
}

} // namespace tevo::testing
