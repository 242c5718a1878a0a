#pragma once

// How one send waits: for its socket to be ready, and for work that may
// block (a name lookup, the sendmail child). `send` waits on its own thread;
// `send_async` waits in the executor's poll (see async_send.cpp), so that
// the conversation holds no thread of the blocking pool.

#include "common/result.h"

#include <chrono>
#include <functional>

namespace tevo::stdlib::net_smtp {

class SmtpWaiter {
public:
    virtual ~SmtpWaiter() = default;
    // Whether `fd` reports one of `events` (or an error or hang-up) within
    // `limit`. An error ends the send (its Task was cancelled).
    virtual Result<bool> ready(int fd, short events, std::chrono::microseconds limit) = 0;
    // Runs `work` where it may block. The work owns what it uses and
    // touches no Value: an abandoned send may go before it has returned.
    virtual Result<void> blocking(std::function<void()> work) = 0;
};

// Waits on the calling thread.
class BlockingWaiter final : public SmtpWaiter {
public:
    Result<bool> ready(int fd, short events, std::chrono::microseconds limit) override;
    Result<void> blocking(std::function<void()> work) override {
        work();
        return {};
    }
};

// The moment `limit` from now, or the clock's end when it lies beyond.
std::chrono::steady_clock::time_point deadline_after(std::chrono::microseconds limit);

// Whether `fd` reports one of `events` now.
bool ready_now(int fd, short events);

} // namespace tevo::stdlib::net_smtp
