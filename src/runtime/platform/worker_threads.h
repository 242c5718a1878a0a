#pragma once

// The operating-system threads of workers: each starts detached, on a stack
// as large as the main thread's, and is counted while it runs, so that a
// program can end without running static destructors under a live worker.

#include "common/result.h"

#include <functional>
#include <string_view>

namespace tevo::platform {

// Starts a detached thread that runs `start`, then, once that succeeded,
// `run`; returns once `start` has ended. Fails with the runtime error
// "{method} could not start a thread: {reason}" when the thread cannot be
// made (the operating-system error) or `start` fails (its message): then
// `run` never runs.
Result<void> start_worker_thread(std::string_view method, std::function<Result<void>()> start,
                                 std::function<void()> run);

// Worker threads of this process that have not ended yet.
size_t live_worker_threads();

// What a program's `main` returns through: with no worker alive, `status`
// (the program ends normally); otherwise the standard streams are flushed
// and the process ends at once with `status`, running only the quick-exit
// handlers.
int end_program(int status);

} // namespace tevo::platform
