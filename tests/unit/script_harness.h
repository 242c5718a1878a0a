#pragma once

// Runs programs and the suite's script files at several optimisation
// levels, which must agree: the one harness of the unit tests that run Tevo
// code.

#include "runtime/embedding/testing.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::testing {

// Every program must do at level 2 exactly what it does unoptimised, and
// with function bodies lowered exactly what it does in the tree walker.
inline constexpr uint8_t kPlainLevel = 0;
inline constexpr uint8_t kOptimisedLevel = 2;
inline constexpr std::initializer_list<uint8_t> kBothLevels = {kPlainLevel, kOptimisedLevel};

// A runtime for calling the evaluator directly at one level.
Runtime runtime_at_level(uint8_t level);

// --- Source programs. Validation is off: the evaluator's own errors are
// what they test, also for programs the validator would refuse first.

// What the program printed, then "!" and its error's display text if it
// failed.
std::string source_outcome(std::string_view source, uint8_t level, bool fast_path = true);

// The outcome at the last of the levels, after checking that every level,
// with the fast path on and off, gives the same.
std::string source_outcome_at_levels(std::string_view source,
                                     std::initializer_list<uint8_t> levels = kBothLevels);

struct ScriptCase {
    const char* source;
    const char* expected; // as source_outcome gives it
};
void expect_script_cases(std::initializer_list<ScriptCase> cases);

// --- Script files.

// tests/scripts, and the module root every script folder gets (the shared
// TAP helpers, tests/fixtures/lib).
std::filesystem::path script_dir();
std::filesystem::path shared_module_root();

// The files under a folder (recursively) with one of the extensions, sorted.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& root,
                                               std::initializer_list<std::string_view> extensions);
std::string read_file(const std::filesystem::path& file);

// What the test runner is given for the scripts of a folder: the search
// roots and policy of its RUNNER_OPTIONS, the root of the peers' modules
// (TEVO_PEERS) for a folder with a PEERS file, and the shared module root;
// and the variables of its ENVIRONMENT file (NAME=value a line), which
// ctest sets for the runner.
struct ScriptSetting {
    std::vector<std::filesystem::path> roots;
    RuntimePolicy policy;
    std::vector<std::pair<std::string, std::string>> environment;
};
ScriptSetting folder_setting(const std::filesystem::path& folder);

// A script-file run as text, standard error and error included, for
// comparing runs.
std::string describe(const ScriptRun& run);

// Runs the script at each level, with the fast path on and off, with the
// setting's environment variables set meanwhile; every run must print and
// end as the first one does. Gives the last run (the last level, fast path
// off).
ScriptRun script_at_levels(const std::filesystem::path& script, const ScriptSetting& setting = {},
                           std::initializer_list<uint8_t> levels = kBothLevels);

// Runs the script once, at level 2 with the fast path on, with the
// setting's environment variables set meanwhile.
ScriptRun script_once(const std::filesystem::path& script, const ScriptSetting& setting = {});

// Runs `body` on a thread of its own whose stack holds `bytes`.
void on_stack_of(size_t bytes, const std::function<void()>& body);

} // namespace tevo::testing
