/*
 * Steps drivers in turn from a first-in, first-out queue and hands blocking work to a pool of
 * threads. Each turn of run() collects finished work, fires due timers and steps one round of
 * ready drivers; with none ready it sleeps in ppoll on the bell and the watched descriptors. Pool
 * threads share only the fields under m_mutex: they report a job by adding its driver to
 * m_finished and ringing the bell, and the loop does the rest. Each wait holds a Ref, which keeps
 * its driver alive until the wait ends.
 */
#include "runtime/executor/executor.h"

#include <algorithm>
#include <poll.h>

namespace tevo::tasks {

namespace {

// Threads for blocking work are made on demand, up to this many; more work
// waits in the queue.
constexpr size_t kMaxPoolThreads = 64;
// The longest single sleep: a far deadline is reached in several.
constexpr std::chrono::hours kLongestSleep{24};

} // namespace

void Driver::on_wake() {
    m_executor->make_ready(*this);
}

Executor::Executor() : m_bell(std::make_shared<WakeBell>()) {}

Executor::~Executor() {
    {
        // Set under the lock, so that no pool thread can miss the stop between testing its
        // condition and going to sleep. The joins come after the lock is released, because a
        // thread finishing its job needs it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
        for (const CancelRequest& cancel : m_running_jobs)
            if (cancel)
                cancel->store(true);
    }
    m_work_available.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void Executor::start(Ref<Driver> driver) {
    driver->m_executor = this;
    driver->m_queued = true;
    m_ready.push_back(std::move(driver));
}

// m_queued keeps a driver in the queue at most once, however many events wake it. step() clears it
// before the driver runs, so a driver can queue itself for another turn.
void Executor::make_ready(Driver& driver) {
    if (driver.m_queued)
        return;
    driver.m_queued = true;
    m_ready.push_back(Ref<Driver>::retained(&driver));
}

void Executor::wake_at(Driver& driver, TaskClock::time_point when) {
    if (driver.m_timer && driver.m_timer_at == when)
        return; // already armed for then
    // The queue cannot remove an entry from its middle, so arming again just gives the driver a
    // new id. If timer 4 is replaced by 5, entry 4 no longer matches m_timer when it comes up and
    // wakes nobody.
    driver.m_timer = m_next_timer++;
    driver.m_timer_at = when;
    m_timers.push({when, driver.m_timer, Ref<Driver>::retained(&driver)});
}

void Executor::watch_fd(Driver& driver, int fd, short events) {
    // Cleared so that the report of an earlier wait is not taken for this one's.
    driver.m_fd_events = 0;
    m_watches.push_back({fd, events, Ref<Driver>::retained(&driver)});
}

void Executor::wait_for_bell(Driver& driver) {
    // A driver stepped again before the ring (another poll of its task)
    // waits once.
    if (std::exchange(driver.m_waits_for_bell, true))
        return;
    m_bell_waiters.push_back(Ref<Driver>::retained(&driver));
}

void Executor::run_blocking(Driver& driver, std::function<void()> work, CancelRequest cancel) {
    driver.m_work_finished = false;
    // The Ref stays on this side and the job carries a bare pointer; this entry keeps that pointer
    // valid until take_finished_work() removes it.
    m_in_flight.push_back(Ref<Driver>::retained(&driver));
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({&driver, std::move(work), std::move(cancel)});
        // A thread woken for an earlier job may not have taken it yet: only
        // as many jobs as there are idle threads find one waiting.
        if (m_jobs.size() > m_idle_threads && m_threads.size() < kMaxPoolThreads)
            m_threads.emplace_back([this] { pool_thread(); });
    }
    m_work_available.notify_one();
}

// Holds the lock except while a job runs, so the idle count and the queues change together.
void Executor::pool_thread() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle_threads;
        m_work_available.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle_threads;
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running_jobs.push_back(job.cancel);
        lock.unlock();
        job.work();
        // Destroys what the work captured while the lock is free and before the driver is reported
        // finished.
        job.work = nullptr;
        lock.lock();
        // Entries that compare equal are interchangeable, so removing the first match leaves the
        // right ones.
        auto running = std::find(m_running_jobs.begin(), m_running_jobs.end(), job.cancel);
        if (running != m_running_jobs.end())
            m_running_jobs.erase(running);
        m_finished.push_back(job.driver);
        m_bell->ring();
    }
}

void Executor::take_finished_work() {
    std::vector<Driver*> finished;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished.empty())
            return;
        // Swapped out so that the pool's threads are not held up while the drivers are queued.
        finished.swap(m_finished);
    }
    for (Driver* driver : finished) {
        // An entry is found for each finished job, since run_blocking() adds one before it queues
        // the job.
        auto entry = std::find_if(m_in_flight.begin(), m_in_flight.end(),
                                  [&](const Ref<Driver>& held) { return held.get() == driver; });
        Ref<Driver> held = std::move(*entry);
        m_in_flight.erase(entry);
        held->m_work_finished = true;
        make_ready(*held);
    }
}

void Executor::fire_timers(TaskClock::time_point now) {
    while (!m_timers.empty() && m_timers.top().when <= now) {
        // Copied before the pop, which destroys the entry's own Ref.
        Ref<Driver> driver = m_timers.top().driver;
        uint64_t id = m_timers.top().id;
        m_timers.pop();
        if (driver->m_timer == id) {
            driver->m_timer = 0;
            make_ready(*driver);
        }
    }
}

void Executor::drop_stale_timers() {
    while (!m_timers.empty() && m_timers.top().driver->m_timer != m_timers.top().id)
        m_timers.pop();
}

void Executor::step(TaskRuntime& runtime, Ref<Driver> driver) {
    driver->m_queued = false;
    // Any step cancels the armed timer, whatever woke the driver; one that still needs it must arm
    // it again.
    driver->m_timer = 0;
    // A driver may watch several descriptors: its watches all end when it
    // steps, and it watches again what it still waits for.
    if (!m_watches.empty())
        std::erase_if(m_watches, [&](const FdWatch& watch) { return watch.driver == driver; });
    // Saved and restored because a step may happen while another waiter is polling.
    Waiter* outer = m_current_waiter;
    m_current_waiter = driver.get();
    driver->step(runtime);
    m_current_waiter = outer;
}

void Executor::run_round(TaskRuntime& runtime, const LoopWaiter* waiter) {
    // The number of turns is fixed at the start: a driver that queues itself again waits for the
    // next round, so timers and finished work get their look in between. The queue is tested as
    // well, in case a step has drained it.
    for (size_t turns = m_ready.size(); turns > 0 && !m_ready.empty(); --turns) {
        if (waiter && waiter->woken)
            return;
        Ref<Driver> driver = std::move(m_ready.front());
        m_ready.pop_front();
        step(runtime, std::move(driver));
    }
}

// True covers both a wake-up and a passed deadline, so the caller tells them apart by
// waiter.woken.
bool Executor::run(TaskRuntime& runtime, LoopWaiter& waiter, TaskDeadline deadline) {
    bool was_running = std::exchange(m_running, true);
    bool can_wake = true;
    for (;;) {
        take_finished_work();
        TaskClock::time_point now = TaskClock::now();
        fire_timers(now);
        if (waiter.woken)
            break;
        // Judged before the round, so a deadline already past still gives the ready drivers one
        // turn.
        bool passed = deadline && *deadline <= now;
        if (!m_ready.empty()) {
            run_round(runtime, &waiter);
            if (passed)
                break;
            continue;
        }
        if (passed)
            break;
        if (end_unwanted_waits())
            continue;
        drop_stale_timers();
        // With a deadline set, the loop sleeps until then even if nothing is pending, and does not
        // return false.
        if (!deadline && nothing_pending()) {
            can_wake = false;
            break;
        }
        TaskDeadline until = deadline;
        if (!m_timers.empty() && (!until || m_timers.top().when < *until))
            until = m_timers.top().when;
        wait_for_events(until);
    }
    m_running = was_running;
    return can_wake;
}

bool Executor::end_unwanted_waits() {
    bool ended = false;
    auto end_unwanted = [&](Driver& driver) {
        if (driver.wants_wake())
            return false;
        driver.m_waits_for_bell = false;
        make_ready(driver);
        ended = true;
        return true;
    };
    // These watches stay in the list until step() erases them, whereas bell waits are removed here
    // because step() leaves them alone.
    for (const FdWatch& watch : m_watches)
        end_unwanted(*watch.driver);
    std::erase_if(m_bell_waiters, [&](const Ref<Driver>& driver) { return end_unwanted(*driver); });
    return ended;
}

void Executor::wait_for_events(TaskDeadline until) {
    std::vector<pollfd> descriptors;
    descriptors.reserve(1 + m_watches.size());
    // The bell takes slot 0, so watch i is at i + 1. The pairing holds to the end because
    // make_ready() only queues drivers and leaves m_watches unchanged.
    descriptors.push_back({m_bell->fd(), POLLIN, 0});
    for (const FdWatch& watch : m_watches)
        descriptors.push_back({watch.fd, watch.events, 0});

    timespec timeout{};
    // A null timeout lets ppoll sleep until a descriptor reports.
    timespec* timeout_pointer = nullptr;
    if (until) {
        auto left = *until - TaskClock::now();
        // The moment may have passed since run() read the clock, and ppoll rejects a negative
        // timeout.
        if (left < TaskClock::duration::zero())
            left = TaskClock::duration::zero();
        // A deadline 60 hours away takes sleeps of 24, 24 and 12 hours, as run() works out the
        // rest each time.
        if (left > kLongestSleep)
            left = kLongestSleep;
        auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // 1.5 seconds, or 1500000000 nanoseconds, becomes 1 second and 500000000 nanoseconds.
        timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        timeout_pointer = &timeout;
    }
    int ready = ppoll(descriptors.data(), descriptors.size(), timeout_pointer, nullptr);
    // A timeout and a signal end the same way: run() reads the clock again and decides.
    if (ready <= 0)
        return;
    if (descriptors[0].revents) {
        // Silenced before the waiters step: a ring while they do rings anew.
        m_bell->silence();
        for (Ref<Driver>& driver : std::exchange(m_bell_waiters, {})) {
            driver->m_waits_for_bell = false;
            make_ready(*driver);
        }
    }
    // The driver of a ready descriptor steps with what it reported; its
    // watches end then.
    for (size_t i = 0; i < m_watches.size(); ++i) {
        if (short reported = descriptors[i + 1].revents) {
            m_watches[i].driver->m_fd_events = reported;
            make_ready(*m_watches[i].driver);
        }
    }
}

} // namespace tevo::tasks
