// Worker runtimes side by side: eight workers at once through std/worker,
// and eight runtimes on threads of their own, all running one broad mix of
// the language. Each answer must match the one computed alone, so a state
// that two runtimes share shows up as a wrong answer or a sanitizer report.

#include "common/stack.h"
#include "runtime/runtime_inner.h"
#include "script_harness.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace tevo {
namespace {

namespace fs = std::filesystem;

fs::path worker_fixtures() {
    return testing::shared_module_root().parent_path() / "worker";
}

// The output of a source run in a runtime of its own, or its error.
std::string run_mix_source(std::string_view source) {
    Runtime runtime = Runtime::with_policy({worker_fixtures()}, {});
    runtime.set_echo_output(false);
    Result<ExecutionOutput> run =
        runtime.run_script_source_with_args_and_source_file_inner(source, {}, "mix.tvx");
    return run.is_error() ? "!" + run.error().display() : run.value().stdout_text;
}

// A thread with the main thread's stack size, as workers have.
class BigStackThread {
public:
    explicit BigStackThread(std::function<void()> body) : m_body(std::move(body)) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kMainStackBytes);
        m_started = pthread_create(&m_thread, &attributes, &BigStackThread::enter, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    ~BigStackThread() {
        if (m_started)
            pthread_join(m_thread, nullptr);
    }
    bool started() const { return m_started; }

private:
    static void* enter(void* self) {
        static_cast<BigStackThread*>(self)->m_body();
        return nullptr;
    }
    std::function<void()> m_body;
    pthread_t m_thread{};
    bool m_started = false;
};

TEST(WorkerStress, EightWorkersAtOnceAgreeWithTheParent) {
    testing::ScriptRun run = testing::run_script_at_level(
        worker_fixtures() / "stress.tvx", testing::kOptimisedLevel, {worker_fixtures()});
    ASSERT_FALSE(run.result.is_error()) << testing::describe(run);
    const std::string& out = run.output.stdout_text;
    EXPECT_NE(out.find("checked 48, wrong 0\n"), std::string::npos) << out;
    for (int seed = 0; seed < 80; seed += 10)
        EXPECT_NE(out.find("worker " + std::to_string(seed) + " done\n"), std::string::npos) << out;
}

TEST(WorkerStress, EightRuntimesOnTheirOwnThreadsAgree) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    std::vector<std::string> expected;
    for (int seed = 0; seed < kThreads; ++seed)
        expected.push_back(
            run_mix_source(fmt::format("from mix import mix; say await {{ mix({}) }};", seed)));
    ASSERT_NE(expected[0].front(), '!') << expected[0];

    std::vector<std::vector<std::string>> answers(kThreads);
    {
        std::vector<std::unique_ptr<BigStackThread>> threads;
        for (int seed = 0; seed < kThreads; ++seed)
            threads.push_back(std::make_unique<BigStackThread>([seed, &answers] {
                for (int round = 0; round < kRounds; ++round)
                    answers[seed].push_back(run_mix_source(
                        fmt::format("from mix import mix; say await {{ mix({}) }};", seed)));
            }));
        for (const auto& thread : threads)
            ASSERT_TRUE(thread->started());
    }
    for (int seed = 0; seed < kThreads; ++seed)
        for (const std::string& answer : answers[seed])
            EXPECT_EQ(answer, expected[seed]) << "seed " << seed;
}

} // namespace
} // namespace tevo
