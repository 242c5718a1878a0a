#pragma once

// The clock tasks wait by, and the flag other threads cancel work through.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace tevo {

using TaskClock = std::chrono::steady_clock;
// An instant of the monotonic clock, or none when nothing is known.
using TaskDeadline = std::optional<TaskClock::time_point>;
// A flag shared with other threads: the cancel request a native operation
// watches, or the one by which a worker's parent cancels the worker.
using CancelRequest = std::shared_ptr<std::atomic<bool>>;

} // namespace tevo
