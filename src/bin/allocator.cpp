// Release programs allocate through mimalloc, which replaces malloc for the
// whole process. Its heap is taken in 2 MiB pages: a script that builds a
// large structure keeps touching fresh memory, and on this platform's small
// pages every first touch is a fault of its own (a parsed document of a
// million nodes spent most of its time there).

#include <cstdlib>
#include <mimalloc.h>

namespace {

// Before main, so that the runtime's first large allocations already come
// in large pages. A setting in the environment is left to mimalloc.
[[gnu::constructor]] void take_large_os_pages() {
    if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr)
        mi_option_enable(mi_option_large_os_pages);
}

} // namespace
