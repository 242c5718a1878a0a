#pragma once

// Waits and time limits on their way to the system. A call takes them in
// whole units of its own (milliseconds for poll and libcurl, microseconds
// for a socket's time-outs, nanoseconds for the clocks), and most read a
// zero as "no limit" or as "do not wait at all": a positive wait must
// never round down to that zero. Every conversion of a wait for a system
// call goes through here.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/time.h>
#include <vector>

namespace tevo::system_wait {

// Positive, finite seconds as a duration of whole `Unit`s: to the nearest
// unit, yet never below one, and at most the largest `Unit` holds.
template <typename Unit>
Unit positive(double seconds) {
    using Rep = typename Unit::rep;
    double units = std::round(seconds * static_cast<double>(Unit::period::den) /
                              static_cast<double>(Unit::period::num));
    // Compared in halves: the largest Rep as a double is rounded up past
    // itself.
    constexpr double kHalfLargest = static_cast<double>(std::numeric_limits<Rep>::max() / 2);
    if (units / 2 >= kHalfLargest)
        return Unit::max();
    return Unit(units < 1 ? Rep(1) : static_cast<Rep>(units));
}

// A wait in the same or coarser units of a call, rounded up so that what
// is left of it is never cut; a wait with nothing left is zero ("look and
// go on").
template <typename Unit, typename Rep, typename Period>
Unit rounded_up(std::chrono::duration<Rep, Period> wait) {
    if (wait <= wait.zero())
        return Unit::zero();
    Unit whole = std::chrono::floor<Unit>(wait);
    return whole < wait ? whole + Unit(1) : whole;
}

// A time limit for a call that reads zero as "no limit": rounded up, and
// one unit at least, also for a limit already passed.
template <typename Unit, typename Rep, typename Period>
Unit limit_in(std::chrono::duration<Rep, Period> limit) {
    Unit units = rounded_up<Unit>(limit);
    return units < Unit(1) ? Unit(1) : units;
}

// The moment `limit` after `start` on the steady clock; none when that
// lies past the clock's end. Compared in the limit's own units, so that a
// huge limit never overflows on its way to the clock's.
template <typename Rep, typename Period>
std::optional<std::chrono::steady_clock::time_point>
deadline_after(std::chrono::steady_clock::time_point start,
               std::chrono::duration<Rep, Period> limit) {
    using Clock = std::chrono::steady_clock;
    using Limit = std::chrono::duration<Rep, Period>;
    if (limit >= std::chrono::duration_cast<Limit>(Clock::time_point::max() - start))
        return std::nullopt;
    return start + std::chrono::duration_cast<Clock::duration>(limit);
}

// A wait for poll(): milliseconds, rounded up, at most `cap`.
template <typename Rep, typename Period>
int poll_milliseconds(std::chrono::duration<Rep, Period> wait,
                      std::chrono::milliseconds cap = std::chrono::hours(24)) {
    std::chrono::milliseconds units = rounded_up<std::chrono::milliseconds>(wait);
    return static_cast<int>(units < cap ? units.count() : cap.count());
}

// A socket's time-out (SO_RCVTIMEO, SO_SNDTIMEO), where zero is "no
// limit": whole microseconds, rounded up, one at least.
template <typename Rep, typename Period>
timeval socket_limit(std::chrono::duration<Rep, Period> limit) {
    std::chrono::microseconds units = limit_in<std::chrono::microseconds>(limit);
    timeval time{};
    time.tv_sec = static_cast<time_t>(units.count() / 1'000'000);
    time.tv_usec = static_cast<suseconds_t>(units.count() % 1'000'000);
    return time;
}

// What a piece of work that moves in turns without blocking waits for
// before its next turn: descriptors, and a moment to look again at the
// latest.
struct DescriptorWaits {
    std::vector<pollfd> descriptors;
    std::optional<std::chrono::steady_clock::time_point> until;

    // Waits for them here, blocking the thread: poll's result.
    int block() {
        int timeout = until ? poll_milliseconds(*until - std::chrono::steady_clock::now()) : -1;
        return poll(descriptors.data(), descriptors.size(), timeout);
    }
};

} // namespace tevo::system_wait
