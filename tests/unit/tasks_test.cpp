// The executor through the runtime's task API: waiting sleeps instead of
// spinning, native operations settle their tasks from the blocking pool,
// and a worker's cancel request ends its await promptly.

#include "runtime/embedding/testing.h"
#include "runtime/executor/fiber.h"
#include "runtime/runtime_inner.h"
#include "runtime/stdlib/registry/library.h"
#include "runtime/stdlib/registry/registry.h"
#include "runtime/tasks/native_operation.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace tevo {
namespace {

using namespace std::chrono_literals;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TaskState& state_of(const Value& task) {
    return *task.as<TaskState>();
}

// Sleeps in the pool, watching its cancel request, then gives `answer`.
class NappingOperation final : public NativeOperation {
public:
    NappingOperation(std::chrono::milliseconds nap, double answer, bool* finished)
        : m_nap(nap), m_answer(answer), m_finished(finished) {}
    void run_blocking(const std::atomic<bool>& cancel) override {
        auto until = std::chrono::steady_clock::now() + m_nap;
        while (!cancel.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    }
    Result<TaskOutcome> finish(TaskRuntime&) override {
        *m_finished = true;
        return TaskOutcome::fulfilled(Value::number(m_answer));
    }

private:
    std::chrono::milliseconds m_nap;
    double m_answer;
    bool* m_finished;
};

TEST(Tasks, WaitingForTimersAndPoolWorkSleepsInsteadOfSpinning) {
    Runtime runtime = Runtime::with_policy({}, {});
    bool finished = false;
    // The sleeps count from their creation, so the clock starts before it.
    auto started = std::chrono::steady_clock::now();
    Value native = runtime.task_native_async(
        std::make_unique<NappingOperation>(150ms, 42, &finished), nullptr);
    Value all = runtime.task_all({runtime.task_sleep(0.3), native, runtime.task_sleep(0.1)});
    double cpu_before = cpu_seconds();
    Result<Value> result = runtime.await_task(all.ref<TaskState>());
    auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.is_error()) << result.error().display();
    EXPECT_EQ(result.value().render(), "[, 42, ]");
    EXPECT_TRUE(finished);
    EXPECT_GE(waited, 290ms);
    // A spinning loop would burn the whole wait; a sleeping one next to none.
    EXPECT_LT(cpu_seconds() - cpu_before, 0.1);
}

TEST(Tasks, SettledSpawnedBlocksLeaveTheRegistryAndCostNoTurns) {
    Runtime runtime = Runtime::with_policy({}, {});
    ast::BlockStatement empty_block;
    Value spawned = runtime.spawn_block(&empty_block, Environment::make({}));
    Value waiting = runtime.spawn_block(&empty_block, Environment::make({}));
    EXPECT_EQ(runtime.task_scheduler().registered_tasks().size(), 2u);
    ASSERT_FALSE(runtime.await_task(spawned.ref<TaskState>()).is_error());
    EXPECT_EQ(runtime.task_scheduler().registered_tasks().size(), 1u);
    ASSERT_FALSE(runtime.await_task(runtime.task_sleep(0.2).ref<TaskState>()).is_error());
    EXPECT_STREQ(state_of(waiting).status, "fulfilled"); // its driver ran it meanwhile
    EXPECT_TRUE(runtime.task_scheduler().registered_tasks().empty());
    // Nothing of the settled blocks is left on the executor to step: given
    // no deadline, the loop finds nothing that could ever wake a waiter.
    auto waiter = Ref<tasks::LoopWaiter>::make();
    EXPECT_FALSE(runtime.task_scheduler().executor.run(runtime, *waiter, std::nullopt));
}

TEST(Tasks, ARunThatFailsStillCancelsItsBlocksWhileTheGlobalsAreThere) {
    // One block waits, the other keeps catching; both clean up through a
    // global.
    std::string blocks = R"(
from std/task import sleep, Channel;
let goodbye := "farewell";
class Farewell { method __demolish__() { say goodbye; } }
let started := new Channel();
let waiting := spawn { let farewell := new Farewell(); started.send(1); await { sleep(5) }; };
let stubborn := spawn {
    let farewell := new Farewell();
    started.send(2);
    while (true) { try { await { sleep(5) }; } catch {} }
};
)";
    for (std::string_view failing : {
             "async function __main__(args) { await { started.recv() }; await { started.recv() }; "
             "throw \"boom\"; }",
             "await { started.recv() }; await { started.recv() }; throw \"boom\";",
         }) {
        testing::ScriptRun run = testing::run_source_at_level(blocks + std::string(failing), 2);
        ASSERT_TRUE(run.result.is_error()) << failing;
        EXPECT_NE(run.result.error().display().find("boom"), std::string::npos)
            << run.result.error().display();
        EXPECT_EQ(run.output.stdout_text, "farewell\nfarewell\n") << failing;
    }
}

TEST(Tasks, CancellingANativeTaskSetsItsRequestAndDropsTheResult) {
    Runtime runtime = Runtime::with_policy({}, {});
    bool finished = false;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Value native =
        runtime.task_native_async(std::make_unique<NappingOperation>(10s, 1, &finished), cancel);
    // Turns of the loop until the pool has the work, however loaded the machine.
    while (std::string_view(state_of(native).status) == "pending")
        ASSERT_FALSE(runtime.await_task(runtime.task_sleep(0.001).ref<TaskState>()).is_error());
    EXPECT_STREQ(state_of(native).status, "running");
    runtime.cancel_task(state_of(native), Value::string("enough"));
    EXPECT_TRUE(cancel->load());
    Result<Value> awaited = runtime.await_task(native.ref<TaskState>());
    ASSERT_TRUE(awaited.is_error());
    EXPECT_EQ(awaited.error().message(), "CancelledException: enough");
}

TEST(Tasks, AWorkersCancelRequestEndsItsAwaitWithinMilliseconds) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Runtime runtime = Runtime::with_library(stdlib::native_library(), {}, {}, cancel);
    std::thread parent([&] {
        std::this_thread::sleep_for(50ms);
        cancel->store(true);
    });
    auto started = std::chrono::steady_clock::now();
    Result<Value> result = runtime.await_task(runtime.task_sleep(30).ref<TaskState>());
    auto waited = std::chrono::steady_clock::now() - started;
    parent.join();
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "CancelledException: worker cancelled");
    EXPECT_LT(waited, 2s); // the cap is 10 ms; loose for a loaded machine
    EXPECT_EQ(state_of(runtime.task_yield()).outcome->text, "CancelledException: worker cancelled");
}

// A value another thread fills; whoever waits for it leaves a bell.
struct FilledSlot {
    std::mutex mutex;
    std::optional<double> answer;
    WakeBellRef waiting;

    void fill(double value) {
        WakeBellRef bell;
        {
            std::lock_guard lock(mutex);
            answer = value;
            bell = std::move(waiting);
        }
        if (bell)
            bell->ring();
    }
};

class SlotOperation final : public PolledOperation {
public:
    SlotOperation(FilledSlot& slot, int& polls, int& cancelled_polls)
        : m_slot(slot), m_polls(polls), m_cancelled_polls(cancelled_polls) {}
    Result<std::optional<TaskOutcome>> poll(TaskRuntime&, PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        ++(cancel.load() ? m_cancelled_polls : m_polls);
        std::lock_guard lock(m_slot.mutex);
        if (!m_slot.answer) {
            m_slot.waiting = waits.bell();
            return std::optional<TaskOutcome>();
        }
        return std::optional<TaskOutcome>(TaskOutcome::fulfilled(Value::number(*m_slot.answer)));
    }

private:
    FilledSlot& m_slot;
    int& m_polls;
    int& m_cancelled_polls;
};

TEST(Tasks, APolledOperationStepsWhenAnotherThreadRingsTheBell) {
    Runtime runtime = Runtime::with_policy({}, {});
    FilledSlot slot;
    int polls = 0;
    int cancelled_polls = 0;
    Value task = task_native_polled(
        runtime, std::make_unique<SlotOperation>(slot, polls, cancelled_polls), nullptr);
    std::thread filler([&] {
        std::this_thread::sleep_for(100ms);
        slot.fill(7);
    });
    Result<Value> result = runtime.await_task(task.ref<TaskState>());
    filler.join();
    ASSERT_FALSE(result.is_error()) << result.error().display();
    EXPECT_EQ(result.value().render(), "7");
    // Once before the fill and once at the ring: nothing polls on a clock.
    EXPECT_LE(polls, 2);
}

TEST(Tasks, ACancelledPolledTaskIsPolledOnceMoreThenLeavesNothingToWaitFor) {
    Runtime runtime = Runtime::with_policy({}, {});
    FilledSlot slot;
    int polls = 0;
    int cancelled_polls = 0;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Value task = task_native_polled(
        runtime, std::make_unique<SlotOperation>(slot, polls, cancelled_polls), cancel);
    tasks::Executor& executor = runtime.task_scheduler().executor;
    executor.run_round(runtime);
    ASSERT_EQ(polls, 1);
    runtime.cancel_task(state_of(task), Value::string("enough"));
    EXPECT_TRUE(cancel->load());
    // The loop ends the wait for the bell with one last poll, then sees that
    // nothing could ever wake it instead of sleeping for good.
    tasks::LoopWaiter waiter;
    EXPECT_FALSE(executor.run(runtime, waiter, std::nullopt));
    EXPECT_EQ(cancelled_polls, 1);
    slot.fill(1);
    EXPECT_FALSE(executor.run(runtime, waiter, std::nullopt));
    EXPECT_EQ(polls, 1);
}

TEST(Tasks, DeadlinesBeyondTheClockAreClamped) {
    Runtime runtime = Runtime::with_policy({}, {});
    Value far = runtime.task_sleep(1e300);
    EXPECT_EQ(state_of(far).deadline, TaskClock::time_point::max());
    Value limited = runtime.task_timeout(far, 0.01);
    Result<Value> result = runtime.await_task(limited.ref<TaskState>());
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "TimeoutException: timeout after 0.01s");
}

void suspend_once(void* fiber) {
    static_cast<tasks::Fiber*>(fiber)->suspend();
}

// Tasks that come and go around a steady number map no new stacks: the
// pool keeps as many stacks as were in use at once.
TEST(Tasks, FiberStacksAreKeptForAsManyFibersAsRanAtOnce) {
    constexpr size_t kAtOnce = 100;
    std::vector<std::unique_ptr<tasks::Fiber>> fibers;
    for (size_t i = 0; i < kAtOnce; ++i) {
        auto fiber = std::make_unique<tasks::Fiber>();
        ASSERT_EQ(fiber->start(&suspend_once, fiber.get()), 0);
        fiber->resume();
        fibers.push_back(std::move(fiber));
    }
    for (auto& fiber : fibers) {
        fiber->resume();
        ASSERT_TRUE(fiber->finished());
    }
    fibers.clear();
    EXPECT_GE(tasks::Fiber::pooled_stacks(), kAtOnce);
}

// What scripts cannot see: the export table as the registry hands it out,
// and a named argument refused before the module is asked.
TEST(Tasks, StdTaskExportsItsClassesAndFunctions) {
    std::optional<ExportTable> table = stdlib::native_library().load_module("std/task");
    ASSERT_TRUE(table);
    std::vector<std::string> names;
    for (const auto& [name, value] : *table)
        names.push_back(name + ":" + std::string(value.type_name()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fmt::format("{}", fmt::join(names, " ")),
              "CancellationSource:Class CancellationToken:Class Channel:Class Task:Class "
              "all:Function failed:Function race:Function "
              "resolved:Function sleep:Function timeout:Function "
              "yield:Function");

    Runtime runtime = Runtime::with_policy({}, {});
    auto call = [&](const char* name, Positional positional, Named named = {}) {
        return stdlib::native_library().call_function(
            runtime, Symbol::intern(name), CallArguments{std::move(positional), std::move(named)});
    };
    Value napping = call("task.sleep", {Value::string("abc")}).value();
    EXPECT_STREQ(state_of(napping).status, "sleeping");
    EXPECT_LE(state_of(napping).deadline, TaskClock::now());
    EXPECT_EQ(state_of(call("task.failed", {}).value()).outcome->text, "Task failed");
    EXPECT_EQ(call("task.race", {}).error().display(),
              "runtime error: race expects at least one task");
    EXPECT_EQ(call("task.all", {Value::number(1)}).error().display(),
              "runtime error: TypeException: task combinator expects Array");
    Named named;
    named.push_back({"seconds", Value::number(1)});
    EXPECT_EQ(call("task.sleep", {}, std::move(named)).error().display(),
              "runtime error: named call arguments are not implemented for native functions");
}

} // namespace
} // namespace tevo
