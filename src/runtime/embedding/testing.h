#pragma once

// Entries for tests only.

#include "runtime/runtime.h"

#include <filesystem>
#include <vector>

namespace tevo::testing {

// Runs a script file with every parse at the given optimisation level,
// capturing its output without writing it to the process streams. On an
// error, `output` still holds what the script printed before it.
struct ScriptRun {
    Result<ExecutionOutput> result;
    ExecutionOutput output;
};
// `fast_path` off runs every function body in the tree walker.
ScriptRun run_script_at_level(const std::filesystem::path& script, uint8_t level,
                              std::vector<std::filesystem::path> module_roots = {},
                              RuntimePolicy policy = {}, bool fast_path = true);

// The same for a source text, run under the source name "test.tvx". With
// `validate` off, errors the validator would report reach the evaluator.
ScriptRun run_source_at_level(std::string_view source, uint8_t level, uint32_t debug_level = 1,
                              bool validate = true, bool fast_path = true);

} // namespace tevo::testing
