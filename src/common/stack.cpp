#include "common/stack.h"

#include <algorithm>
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

} // namespace tevo
