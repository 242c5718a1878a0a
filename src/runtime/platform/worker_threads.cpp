/*
 * Runs workers on detached threads and lets their count decide how the process ends.
 * start_worker_thread passes a heap-allocated ThreadBody to thread_main and then blocks on its
 * promise until `start` has reported. The count goes up before a thread exists and comes down as
 * the thread's last thread-local object is destroyed; end_program reads it.
 */
#include "runtime/platform/worker_threads.h"

#include "common/error.h"
#include "common/stack.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <future>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>

namespace tevo::platform {

namespace {

// Trivially destructible: it outlives every thread that counts on it.
constinit std::atomic<size_t> g_live_threads{0};

// Made first on a worker thread, so that it is destroyed after every other
// thread-local object of the thread: the thread counts as alive until then.
struct LiveThreadMark {
    ~LiveThreadMark() { g_live_threads.fetch_sub(1, std::memory_order_acq_rel); }
};

struct ThreadBody {
    std::function<Result<void>()> start;
    std::function<void()> run;
    // Why `start` failed, or nothing; the starting thread waits for it.
    std::promise<std::optional<std::string>> started;
};

void* thread_main(void* argument) {
    thread_local LiveThreadMark mark;
    (void)mark;
    // The thread owns the body from here. Its closures are destroyed when this function returns,
    // before `mark` lowers the count.
    std::unique_ptr<ThreadBody> body(static_cast<ThreadBody*>(argument));
    Result<void> started = body->start();
    bool failed = started.is_error();
    body->started.set_value(failed ? std::optional(started.error().message()) : std::nullopt);
    if (!failed)
        body->run();
    return nullptr;
}

TevoCoreError could_not_start(std::string_view method, std::string_view reason) {
    return TevoCoreError::runtime(fmt::format("{} could not start a thread: {}", method, reason));
}

} // namespace

Result<void> start_worker_thread(std::string_view method, std::function<Result<void>()> start,
                                 std::function<void()> run) {
    pthread_attr_t attributes;
    // The pthread calls return their error number instead of setting errno, so `status` can go
    // straight into the message.
    int status = pthread_attr_init(&attributes);
    if (status == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        status = pthread_attr_setstacksize(&attributes, kMainStackBytes);
    }
    if (status != 0)
        return could_not_start(method, os_error_text(status));
    auto* owned = new ThreadBody{std::move(start), std::move(run), {}};
    // Taken before the thread exists: once created, it may finish and free the body at any moment.
    std::future<std::optional<std::string>> started = owned->started.get_future();
    // Counted ahead of creation, so the new thread cannot lower the count before it was raised.
    g_live_threads.fetch_add(1, std::memory_order_acq_rel);
    pthread_t thread;
    status = pthread_create(&thread, &attributes, thread_main, owned);
    pthread_attr_destroy(&attributes);
    // No thread ran, so neither the mark nor the thread's unique_ptr will undo these two steps.
    if (status != 0) {
        g_live_threads.fetch_sub(1, std::memory_order_acq_rel);
        delete owned;
        return could_not_start(method, os_error_text(status));
    }
    // Blocks until `start` has ended. After a failure the thread frees its body and leaves the
    // count by itself.
    if (std::optional<std::string> failure = started.get())
        return could_not_start(method, *failure);
    return {};
}

size_t live_worker_threads() {
    return g_live_threads.load(std::memory_order_acquire);
}

int end_program(int status) {
    if (live_worker_threads() == 0)
        return status;
    // quick_exit does not promise to flush stdio buffers, so pending output could be lost without
    // these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace tevo::platform
