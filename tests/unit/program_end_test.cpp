// A test program ends while a worker it left still runs, as the programs
// may: the worker looks up modules through tables that live as long as the
// program, so ending must run no destructor under it. A binary of its own,
// since such an end skips the leak check of everything else in it.

#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

TEST(ProgramEnd, ATestProgramEndsWhileAWorkerStillRuns) {
    std::filesystem::path fixtures = testing::shared_module_root().parent_path() / "worker";
    testing::ScriptRun run = testing::run_script_at_level(fixtures / "leaves_a_worker.tvx",
                                                          testing::kOptimisedLevel, {fixtures});
    ASSERT_FALSE(run.result.is_error()) << testing::describe(run);
    EXPECT_EQ(run.output.stdout_text, "running\n");
}

} // namespace
} // namespace tevo
