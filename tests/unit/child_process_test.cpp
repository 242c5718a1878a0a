// The spawn-and-drain core under the runner and std/proc, with real
// children: no stall on full pipes, no zombie, no orphan.

#include "common/process_environment.h"
#include "runtime/platform/child_process.h"
#include "runtime/platform/pipe_traffic.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>

namespace tevo::platform {
namespace {

// Runs the script under sh, with this process's own environment entries. Input is Null unless a
// test asks for a pipe, so a child that is fed nothing is not left waiting on an open one.
ChildSpec shell(const std::string& script, Stdio input = Stdio::Null) {
    ChildSpec spec;
    spec.argv = {"sh", "-c", script};
    spec.environment = process_environment::entries();
    spec.input = input;
    return spec;
}

// True once nothing, not even a zombie, answers to the pid.
bool gone(pid_t pid) {
    // Polls because reaping may be done in the background: 500 tries of 10 ms give it about five
    // seconds.
    for (int tries = 0; tries < 500; ++tries) {
        // Signal 0 is not delivered; it just asks whether the pid exists. A zombie still answers,
        // so ESRCH means the child was reaped too.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ChildProcess, FeedsAndDrainsEveryPipeAtOnce) {
    // Megabytes each way: the child writes to both outputs before it has
    // read all of its input.
    std::string input(4 << 20, 'i');
    // The child writes far more than a pipe holds to each output before wc reads a byte. Writing
    // all the input first, or draining one output to its end before the other, would leave both
    // sides waiting on each other.
    SpawnedChild child =
        spawn_child(
            shell("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; wc -c", Stdio::Pipe))
            .release_value();
    std::string output;
    std::string errors;
    PipeTraffic::Ending ending = exchange_with(child, input, InputUse::AllOfIt, output, errors);
    EXPECT_EQ(ending.kind, PipeTraffic::Ending::Kind::Finished);
    EXPECT_TRUE(child.process.reaped());
    EXPECT_EQ(child.process.wait_status(), 0);
    // wc counts the 4 << 20 input bytes and prints "4194304" with a newline, eight bytes behind
    // the 3000000 zeros.
    EXPECT_EQ(output.size(), 3000000u + std::string("4194304\n").size());
    EXPECT_EQ(output.substr(3000000), "4194304\n");
    EXPECT_EQ(errors.size(), 2000000u);
}

// The child exits without reading. A mebibyte is more than the pipe takes in, so the writer meets
// the closed end and must report EPIPE; an unguarded SIGPIPE would end the whole test program.
TEST(ChildProcess, RefusedInputEndsTheExchangeWithoutKillingThisProcess) {
    // This test process keeps SIGPIPE at its default action.
    SpawnedChild child = spawn_child(shell("exec true", Stdio::Pipe)).release_value();
    std::string output;
    std::string errors;
    PipeTraffic::Ending ending =
        exchange_with(child, std::string(1 << 20, 'x'), InputUse::AllOfIt, output, errors);
    EXPECT_EQ(ending.kind, PipeTraffic::Ending::Kind::InputFailed);
    EXPECT_EQ(ending.os_error, EPIPE);
    // The pid is copied first, because the process handle is moved away on the next line.
    pid_t pid = child.process.pid();
    reap_in_background(std::move(child.process));
    EXPECT_TRUE(gone(pid));
}

// The same closed pipe as above, but MayStopEarly turns it into an ordinary finish: the child
// takes one byte of the 4 MiB, and its output and its exit still count.
TEST(ChildProcess, InputAChildMayStopReadingEndsQuietly) {
    SpawnedChild child = spawn_child(shell("exec head -c 1", Stdio::Pipe)).release_value();
    std::string output;
    std::string errors;
    PipeTraffic::Ending ending =
        exchange_with(child, std::string(1 << 22, 'x'), InputUse::MayStopEarly, output, errors);
    EXPECT_EQ(ending.kind, PipeTraffic::Ending::Kind::Finished);
    EXPECT_EQ(output, "x");
    EXPECT_TRUE(child.process.reaped());
}

TEST(ChildProcess, ADroppedChildIsKilledAndReaped) {
    pid_t pid = 0;
    {
        SpawnedChild child = spawn_child(shell("exec sleep 30")).release_value();
        pid = child.process.pid();
        std::string output;
        std::string errors;
        PipeTraffic traffic = traffic_with(child, {}, InputUse::AllOfIt, output, errors);
        PipeTraffic::Waits waits;
        // The sleeping child keeps its pipes open, so one step cannot finish the exchange and must
        // name descriptors to wait for.
        EXPECT_FALSE(traffic.advance(std::nullopt, waits));
        EXPECT_FALSE(waits.descriptors.empty());
    }
    // There is no polling here: leaving the block destroys the child's handle, and by then the
    // kill and the reaping must both be done.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, ADeadlineEndsTheWaitWhileAGrandchildHoldsThePipes) {
    // The background sleep inherits the output pipes and keeps them open on its own, so
    // end-of-file cannot be what ends the wait; the 100 ms deadline has to.
    SpawnedChild child = spawn_child(shell("sleep 2 & exec sleep 30")).release_value();
    std::string output;
    std::string errors;
    auto deadline = PipeTraffic::Clock::now() + std::chrono::milliseconds(100);
    EXPECT_EQ(traffic_with(child, {}, InputUse::AllOfIt, output, errors).run(deadline).kind,
              PipeTraffic::Ending::Kind::TimedOut);
    // Running out of time leaves the child to the caller. Its status must show a signal, not the
    // exit sleep would reach by itself.
    child.process.kill_and_reap();
    EXPECT_TRUE(child.process.reaped());
    EXPECT_TRUE(WIFSIGNALED(child.process.wait_status()));
}

// The end of the process, so in a process of its own: every child still
// running is killed, those a thread is starting meanwhile included, and
// none starts after it.
TEST(ChildProcessDeathTest, TheEndKillsEveryChildAndStartsNoMore) {
    EXPECT_EXIT(
        {
            std::mutex mutex;
            std::vector<SpawnedChild> children;
            int refusal = 0;
            std::thread spawner([&] {
                // Starts children until one is refused, so that kill_all_children meets a thread
                // that may be in the middle of a start.
                for (;;) {
                    Result<SpawnedChild> started = spawn_child(shell("exec sleep 30"));
                    // Locked after the start, not around it; otherwise the main thread's lock
                    // would hold starts back and narrow that overlap.
                    std::lock_guard lock(mutex);
                    if (started.is_error()) {
                        refusal = started.error().os_error_number();
                        return;
                    }
                    children.push_back(started.release_value());
                }
            });
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Released on each turn and by the break. Held any longer, it would keep the
                // spawner from noting its refusal, and the join would never return.
                std::lock_guard lock(mutex);
                if (children.size() >= 3)
                    break;
            }
            kill_all_children();
            spawner.join();
            bool all_killed = refusal == ECANCELED;
            for (SpawnedChild& child : children) {
                // After the join no other thread touches the vector. A child that was missed would
                // sleep its 30 seconds and exit normally, which fails the check for SIGKILL.
                child.process.wait();
                all_killed = all_killed && WIFSIGNALED(child.process.wait_status()) &&
                             WTERMSIG(child.process.wait_status()) == SIGKILL;
            }
            std::_Exit(all_killed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ChildProcess, StartFailuresCarryTheSystemError) {
    ChildSpec missing = shell("true");
    missing.argv = {"no-such-program-anywhere"};
    EXPECT_EQ(spawn_child(missing).error().os_error_number(), ENOENT);
    ChildSpec nowhere = shell("true");
    nowhere.cwd = "/no/such/directory";
    EXPECT_EQ(spawn_child(nowhere).error().os_error_number(), ENOENT);
    // The length is given because a plain C string would stop at the NUL and pass on a valid "echo
    // a"; all eight bytes are needed to carry it.
    ChildSpec nul = shell(std::string("echo a\0b", 8));
    EXPECT_EQ(spawn_child(nul).error().message(), "argument contains NUL byte");
}

} // namespace
} // namespace tevo::platform
