#include "runtime/stdlib/worker/worker_threads.h"

#include "common/error.h"
#include "common/stack.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <pthread.h>

namespace tevo::stdlib::worker {

namespace {

// Trivially destructible: it outlives every thread that counts on it.
constinit std::atomic<size_t> g_live_threads{0};

// Made first on a worker thread, so that it is destroyed after every other
// thread-local object of the thread: the thread counts as alive until then.
struct LiveThreadMark {
    ~LiveThreadMark() { g_live_threads.fetch_sub(1, std::memory_order_acq_rel); }
};

void* thread_main(void* argument) {
    thread_local LiveThreadMark mark;
    (void)mark;
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

Result<void> start_worker_thread(std::string_view method, std::function<void()> body) {
    pthread_attr_t attributes;
    int status = pthread_attr_init(&attributes);
    if (status == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        status = pthread_attr_setstacksize(&attributes, kMainStackBytes);
    }
    if (status != 0)
        return TevoCoreError::runtime(fmt::format("{} could not start a thread: {}", method, os_error_text(status)));
    auto* owned = new std::function<void()>(std::move(body));
    g_live_threads.fetch_add(1, std::memory_order_acq_rel);
    pthread_t thread;
    status = pthread_create(&thread, &attributes, thread_main, owned);
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        g_live_threads.fetch_sub(1, std::memory_order_acq_rel);
        delete owned;
        return TevoCoreError::runtime(fmt::format("{} could not start a thread: {}", method, os_error_text(status)));
    }
    return {};
}

size_t live_worker_threads() { return g_live_threads.load(std::memory_order_acquire); }

int end_program(int status) {
    if (live_worker_threads() == 0)
        return status;
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace tevo::stdlib::worker
