#pragma once

// The runtime's own loop for the futures behind tasks: drivers that step
// when they are woken, when their timer fires, when their blocking work has
// finished on the pool or when a descriptor they watch is ready. The loop
// runs only while code outside every task body awaits; with nothing ready
// it sleeps until the earliest timer or deadline, finished work, a ready
// descriptor or a ring of its bell, and never spins.

#include "runtime/executor/task_state.h"
#include "runtime/executor/wake_bell.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace tevo {
class TaskRuntime;
}

namespace tevo::tasks {

class Executor;

// One future on the executor: the driver of a spawned block, a combinator
// or a native operation.
class Driver : public Waiter {
public:
    // One turn. A driver that wants another one makes itself ready, arms
    // a timer or waits where it registered; otherwise it is done and goes.
    virtual void step(TaskRuntime& runtime) = 0;
    // Whether the driver's descriptor watch or bell wait is still wanted;
    // one that is not ends the next time the loop runs, and the driver
    // steps once more.
    virtual bool wants_wake() const { return true; }

    bool work_finished() const { return m_work_finished; }
    short fd_events() const { return m_fd_events; }

protected:
    void on_wake() override;

private:
    friend class Executor;
    Executor* m_executor = nullptr;
    bool m_queued = false;
    bool m_waits_for_bell = false;
    bool m_work_finished = false;
    short m_fd_events = 0;
    uint64_t m_timer = 0; // the armed timer, 0 when none
    TaskClock::time_point m_timer_at{};
};

// The waiter of code that awaits outside every task body: a wake-up stops
// the loop so that the code polls its task again.
class LoopWaiter final : public Waiter {
public:
    bool woken = false;

protected:
    void on_wake() override { woken = true; }
};

class Executor {
public:
    // An executor whose bell cannot be made is of no use: its owner looks
    // at bell()->error() before anything runs on it.
    Executor();
    // Asks the work in flight to end (its cancel requests are set) and
    // joins the pool's threads; work that is still queued never runs.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // A new driver, ready at once; the executor keeps it until it is done.
    void start(Ref<Driver> driver);
    void make_ready(Driver& driver);
    // Steps the driver at `when` (unless something wakes it before).
    void wake_at(Driver& driver, TaskClock::time_point when);
    // Steps the driver once the descriptor reports one of `events` (or an
    // error); the driver then finds what it reported in fd_events().
    void watch_fd(Driver& driver, int fd, short events);
    // The executor's bell, for other threads to ring: once it rings, every
    // driver waiting for it steps.
    const WakeBellRef& bell() const { return m_bell; }
    void wait_for_bell(Driver& driver);
    // Runs `work` on a thread of the blocking pool (made on demand), then
    // steps the driver with work_finished() true. The work touches no Value
    // and no runtime state, and ends early once `cancel` is set.
    void run_blocking(Driver& driver, std::function<void()> work, CancelRequest cancel);

    // Runs the loop until `waiter` is woken, or until `deadline` has passed
    // (after one round of the drivers ready by then). False when it stopped
    // because nothing is left that could ever wake the waiter: no driver
    // ready, no timer, no work in flight, no descriptor watched.
    bool run(TaskRuntime& runtime, LoopWaiter& waiter, TaskDeadline deadline);
    // One round of the drivers ready now.
    void run_round(TaskRuntime& runtime, const LoopWaiter* waiter = nullptr);
    bool running() const { return m_running; }

    // Who polls now: polls that find something not ready register it there.
    Waiter* current_waiter() const { return m_current_waiter; }
    void set_current_waiter(Waiter* waiter) { m_current_waiter = waiter; }

private:
    struct Timer {
        TaskClock::time_point when;
        uint64_t id;
        Ref<Driver> driver;
        bool operator>(const Timer& other) const {
            return when != other.when ? when > other.when : id > other.id;
        }
    };
    struct FdWatch {
        int fd;
        short events;
        Ref<Driver> driver;
    };
    struct Job {
        Driver* driver;
        std::function<void()> work;
        CancelRequest cancel;
    };

    void step(TaskRuntime& runtime, Ref<Driver> driver);
    void fire_timers(TaskClock::time_point now);
    void take_finished_work();
    // A timer whose driver has stepped since (a cancelled sleep) or armed
    // another wakes nobody: dropped from the top, it neither sets the next
    // wake nor keeps the loop from seeing that nothing is pending.
    void drop_stale_timers();
    // Makes the drivers of waits no longer wanted ready; true when any was.
    bool end_unwanted_waits();
    void wait_for_events(TaskDeadline until);
    bool nothing_pending() const {
        return m_ready.empty() && m_timers.empty() && m_in_flight.empty() && m_watches.empty() &&
               m_bell_waiters.empty();
    }
    void pool_thread();

    std::deque<Ref<Driver>> m_ready;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> m_timers;
    uint64_t m_next_timer = 1;
    std::vector<FdWatch> m_watches;
    std::vector<Ref<Driver>> m_bell_waiters;
    std::vector<Ref<Driver>> m_in_flight; // drivers whose work runs on the pool
    Waiter* m_current_waiter = nullptr;
    bool m_running = false;
    WakeBellRef m_bell;

    // Shared with the pool's threads.
    std::mutex m_mutex;
    std::condition_variable m_work_available;
    std::deque<Job> m_jobs;
    std::vector<CancelRequest> m_running_jobs;
    std::vector<Driver*> m_finished;
    std::vector<std::thread> m_threads;
    size_t m_idle_threads = 0;
    bool m_stopping = false;
};

} // namespace tevo::tasks
