// Runs every TAP script under tests/scripts at optimisation levels 0 and 2:
// both runs must print the same and end the same, and the output must pass
// the TAP check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/options.h"
#include "runner/tap_check.h"
#include "runtime/modules/module_roots.h"
#include "runtime/host/testing.h"

namespace tevo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> script_files() {
    std::vector<fs::path> files;
    fs::path root = TEVO_SCRIPT_DIR;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".tvx")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string describe(const testing::ScriptRun& run) {
    std::string text = run.output.stdout_text;
    if (!run.output.stderr_text.empty())
        text += "\n[stderr]\n" + run.output.stderr_text;
    if (run.result.is_error())
        text += "\n[error] " + run.result.error().display();
    return text;
}

// The search roots and policy a folder's RUNNER_OPTIONS gives the runner.
struct FolderSetting {
    std::vector<fs::path> roots;
    RuntimePolicy policy;
};

FolderSetting folder_setting(const fs::path& folder) {
    FolderSetting setting;
    std::ifstream file(folder / "RUNNER_OPTIONS");
    if (!file)
        return setting;
    std::vector<std::string> arguments;
    for (std::string line; std::getline(file, line);) {
        if (size_t at = line.find("@FIXTURES@"); at != std::string::npos)
            line.replace(at, 10, TEVO_FIXTURE_DIR);
        arguments.push_back(line);
    }
    Result<cli::TestRunnerOptions> options = cli::parse_args(arguments);
    if (options.is_error())
        return setting;
    setting.roots = module_search_roots({options.value().include_dirs.begin(), options.value().include_dirs.end()});
    setting.policy.denied_capabilities = {options.value().deny.begin(), options.value().deny.end()};
    setting.policy.denied_modules = {options.value().deny_modules.begin(), options.value().deny_modules.end()};
    return setting;
}

class Script : public ::testing::TestWithParam<fs::path> {};

TEST_P(Script, PassesAtLevelsZeroAndTwo) {
    // A folder whose scripts wait for parts of the runtime still being
    // built says so in a PENDING file.
    if (fs::exists(GetParam().parent_path() / "PENDING"))
        GTEST_SKIP() << "waiting: " << (GetParam().parent_path() / "PENDING").string();
    // A folder whose scripts talk to test peers runs where its peers are
    // started: its own ctest.
    if (fs::exists(GetParam().parent_path() / "PEERS"))
        GTEST_SKIP() << "needs test peers: " << (GetParam().parent_path() / "PEERS").string();
    FolderSetting setting = folder_setting(GetParam().parent_path());
    testing::ScriptRun optimised = testing::run_script_at_level(GetParam(), 2, setting.roots, setting.policy);
    testing::ScriptRun plain = testing::run_script_at_level(GetParam(), 0, setting.roots, setting.policy);
    EXPECT_EQ(describe(plain), describe(optimised)) << "levels 0 and 2 differ";
    ASSERT_FALSE(optimised.result.is_error()) << describe(optimised);
    TapResult tap = analyse_tap(optimised.output.stdout_text);
    EXPECT_TRUE(tap.passed) << tap.message.value_or("a test failed") << "\n" << describe(optimised);
}

std::string test_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = fs::relative(info.param, TEVO_SCRIPT_DIR).replace_extension().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script, ::testing::ValuesIn(script_files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Script);

} // namespace
} // namespace tevo
