// Runs every TAP script under tests/scripts at optimisation levels 0 and 2,
// with the search roots, policy and peers its folder gives the runner: both
// runs must print the same and end the same, and the output must pass the
// TAP check. The few its folder's ONE_RUN names run once.

#include "runner/tap_check.h"
#include "script_harness.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

// Scripts read an empty standard input, as under the runner, whatever ctest
// hands this process (the terminal, when run by hand).
void give_empty_standard_input() {
    int empty = ::open("/dev/null", O_RDONLY);
    ::dup2(empty, STDIN_FILENO);
    ::close(empty);
}

// A folder's ONE_RUN file says why, then names, one a line, the scripts
// whose time goes to the library's own work at full size (key derivation
// at its real costs, numbers at the digit limit, TLS handshakes), not to
// the evaluator: they run once, since the other levels would repeat that
// work to compare calls every other script makes too. Scripts that talk to
// peers or children otherwise run at both levels like the rest.
bool runs_once(const fs::path& script) {
    std::istringstream names(testing::read_file(script.parent_path() / "ONE_RUN"));
    for (std::string name; std::getline(names, name);)
        if (name == script.filename().string())
            return true;
    return false;
}

class Script : public ::testing::TestWithParam<fs::path> {};

TEST_P(Script, PassesAtLevelsZeroAndTwo) {
    give_empty_standard_input();
    // A folder whose scripts wait for parts of the runtime still being
    // built says so in a PENDING file.
    if (fs::exists(GetParam().parent_path() / "PENDING"))
        GTEST_SKIP() << "waiting: " << (GetParam().parent_path() / "PENDING").string();
    // A folder whose scripts talk to test peers runs where ctest has
    // started them and says where in TEVO_PEERS.
    if (fs::exists(GetParam().parent_path() / "PEERS") && !std::getenv("TEVO_PEERS"))
        GTEST_SKIP() << "needs the test peers ctest starts: "
                     << (GetParam().parent_path() / "PEERS").string();
    testing::ScriptSetting setting = testing::folder_setting(GetParam().parent_path());
    testing::ScriptRun optimised = runs_once(GetParam())
                                       ? testing::script_once(GetParam(), setting)
                                       : testing::script_at_levels(GetParam(), setting);
    ASSERT_FALSE(optimised.result.is_error()) << testing::describe(optimised);
    TapResult tap = analyse_tap(optimised.output.stdout_text);
    EXPECT_TRUE(tap.passed) << tap.message.value_or("a test failed") << "\n"
                            << testing::describe(optimised);
}

std::string test_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = fs::relative(info.param, testing::script_dir()).replace_extension().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script,
                         ::testing::ValuesIn(testing::files_under(testing::script_dir(), {".tvx"})),
                         test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Script);

} // namespace
} // namespace tevo
