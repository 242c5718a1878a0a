// The one reaper: a thread, made when the first child is handed over,
// that waits on the pidfds of children nobody else waits for and reaps
// each as it ends. Those still running when the process ends are killed
// then with every other child (child_process.cpp), so that none is left
// behind as an orphan.

#include "runtime/platform/child_process.h"

#include <algorithm>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tevo::platform {

namespace {

// How often a child without a pidfd is looked at.
constexpr int kPollWithoutPidfdMs = 50;

class Reaper {
public:
    void take(Child child) {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            std::thread([this] { loop(); }).detach();
            m_started = true;
        }
        m_children.push_back(std::move(child));
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wake, &one, sizeof one);
    }

private:
    void loop() {
        std::vector<pollfd> watched;
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard lock(m_mutex);
                std::erase_if(m_children, [](Child& child) { return child.try_reap(); });
                watched.assign(1, pollfd{m_wake, POLLIN, 0});
                for (const Child& child : m_children) {
                    if (child.pidfd() >= 0)
                        watched.push_back({child.pidfd(), POLLIN, 0});
                    else
                        timeout = kPollWithoutPidfdMs;
                }
            }
            poll(watched.data(), watched.size(), timeout);
            uint64_t count;
            while (read(m_wake, &count, sizeof count) > 0) {
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Child> m_children;
    int m_wake = -1;
    bool m_started = false;
};

} // namespace

void reap_in_background(Child child) {
    if (child.reaped() || child.try_reap())
        return;
    // Never destroyed: its thread outlives every caller.
    static auto* reaper = new Reaper;
    reaper->take(std::move(child));
}

} // namespace tevo::platform
