#include "common/stack.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>
#include <sys/resource.h>

namespace tevo {

void raise_stack_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kMainStackBytes)
        return;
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

uintptr_t stack_floor() {
    pthread_attr_t attributes;
    uintptr_t floor = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0 && size > kStackReserve)
            floor = reinterpret_cast<uintptr_t>(low) + kStackReserve;
        pthread_attr_destroy(&attributes);
    }
    return floor;
}

} // namespace

bool stack_nearly_exhausted() {
    thread_local const uintptr_t floor = stack_floor();
    char probe;
    return reinterpret_cast<uintptr_t>(&probe) < floor;
}

} // namespace tevo
