/*
 * Raises the process stack limit and keeps, per thread, the address below which the stack counts
 * as nearly exhausted. The first request measures that floor and caches it; code that switches
 * stacks computes and sets another.
 */
#include "common/stack.h"

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>

namespace tevo {

void raise_stack_limit() {
    rlimit limit{};
    // A limit that is already high enough is never lowered.
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kMainStackBytes)
        return;
    // The soft limit may not exceed the hard one: a 16 MiB hard limit gives 16 MiB.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY
                         ? kMainStackBytes
                         : std::min<rlim_t>(limit.rlim_max, kMainStackBytes);
    setrlimit(RLIMIT_STACK, &limit);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t kStackReserve = uintptr_t{4} << 20; // sanitizer frames are large
#else
constexpr uintptr_t kStackReserve = uintptr_t{512} << 10;
#endif

uintptr_t thread_stack_floor() {
    pthread_attr_t attributes;
    // Stays 0 if a query fails, and no address is below 0, so stack_nearly_exhausted() then
    // reports false.
    uintptr_t floor = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0)
            floor = stack_floor_for(low, size);
        pthread_attr_destroy(&attributes);
    }
    return floor;
}

} // namespace

namespace stack_detail {

// Constant-initialised, so reading them costs no guard.
constinit thread_local uintptr_t t_floor = 0;
// Separate from the floor because 0 is a valid measurement.
constinit thread_local bool t_measured = false;

uintptr_t measure_floor() {
    t_floor = thread_stack_floor();
    t_measured = true;
    return t_floor;
}

} // namespace stack_detail

using stack_detail::t_floor;
using stack_detail::t_measured;

uintptr_t stack_floor_for(const void* low, size_t size) {
    // A stack no larger than the reserve gets 0 instead of a floor beyond its top.
    return size > kStackReserve ? reinterpret_cast<uintptr_t>(low) + kStackReserve : 0;
}

uintptr_t current_stack_floor() {
    return t_measured ? t_floor : stack_detail::measure_floor();
}

void set_current_stack_floor(uintptr_t floor) {
    t_floor = floor;
    t_measured = true;
}

bool stack_lacks_room(size_t bytes) {
    uintptr_t floor = current_stack_floor();
    // The address of a local stands for the current depth, as the stack grows downwards.
    char probe;
    return reinterpret_cast<uintptr_t>(&probe) < floor + bytes;
}

} // namespace tevo
