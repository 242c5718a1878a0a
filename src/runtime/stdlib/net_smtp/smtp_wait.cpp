/*
 * Waits for a socket with poll, either up to a time limit on the calling thread or as an instant
 * check. Readiness only means that the next read or write is worth trying: errors and hang-ups
 * count as ready, and that call then reports them.
 */
#include "runtime/stdlib/net_smtp/smtp_wait.h"

#include "common/system_wait.h"

#include <cerrno>
#include <poll.h>

namespace tevo::stdlib::net_smtp {

std::chrono::steady_clock::time_point deadline_after(std::chrono::microseconds limit) {
    using Clock = std::chrono::steady_clock;
    return system_wait::deadline_after(Clock::now(), limit).value_or(Clock::time_point::max());
}

bool ready_now(int fd, short events) {
    pollfd descriptor{fd, events, 0};
    int polled;
    do {
        polled = poll(&descriptor, 1, 0);
    } while (polled < 0 && errno == EINTR);
    // A failing poll is left to the next read or write to report.
    return polled != 0;
}

Result<bool> BlockingWaiter::ready(int fd, short events, std::chrono::microseconds limit) {
    // Fixed once, so signals and early returns of poll do not prolong the wait; each round polls
    // for what is left.
    auto deadline = deadline_after(limit);
    for (;;) {
        auto left = deadline - std::chrono::steady_clock::now();
        pollfd descriptor{fd, events, 0};
        int polled = poll(&descriptor, 1, system_wait::poll_milliseconds(left));
        if (polled > 0 || (polled < 0 && errno != EINTR))
            return true;
        if (polled == 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

} // namespace tevo::stdlib::net_smtp
