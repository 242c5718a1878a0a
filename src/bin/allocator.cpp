// Release programs allocate through mimalloc, which replaces malloc for the
// whole process. Its options are chosen here for an interpreter, before
// main; a setting in the environment is left to mimalloc.

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <mimalloc.h>
#include <new>

namespace {

// Small pages of the platform, not large ones: on a busy machine a large
// page's first touch can wait for the kernel to assemble 2 MiB of free
// memory (system time swung from nothing to a second on a million-record
// script), while small pages fault steadily; and freed large pages go back
// to the system only on a forced collection.
void keep_small_os_pages() {
    if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr)
        mi_option_disable(mi_option_large_os_pages);
}

// mimalloc keeps the pages a script freed until it is asked to collect, so a
// script that built a large structure and let it go would keep its peak size
// for the rest of its run. Its allocation slow path calls this now and then
// in the allocating thread; every couple of seconds that thread's empty
// pages go back. Not more often: a script that frees and rebuilds in a
// loop would fault its memory in anew after each collection.
constexpr unsigned long long kHeartbeatsBetweenClockReads = 256;
constexpr long kSecondsBetweenCollections = 2;

void collect_now_and_then(bool force, unsigned long long heartbeat, void*) {
    thread_local long last_collection = 0;
    if (force || heartbeat % kHeartbeatsBetweenClockReads != 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (last_collection == 0) {
        last_collection = now.tv_sec;
        return;
    }
    if (now.tv_sec - last_collection < kSecondsBetweenCollections)
        return;
    last_collection = now.tv_sec;
    mi_collect(false);
}

[[gnu::constructor]] void choose_heap_options() {
    keep_small_os_pages();
    mi_register_deferred_free(collect_now_and_then, nullptr);
}

// mimalloc's own operator new ends the process without a word when memory
// runs out (the library as the system builds it never asks for a new
// handler). These take its place and fail as the standard ones do: the
// new handler, while there is one, then std::bad_alloc, which evaluation
// reports as the runtime error "out of memory".
template <typename Allocate>
void* allocate_or_throw(Allocate allocate) {
    for (;;) {
        if (void* memory = allocate())
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* allocate(std::size_t size) {
    return allocate_or_throw([size] { return mi_malloc(size); });
}

void* allocate(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(
        [=] { return mi_malloc_aligned(size, static_cast<std::size_t>(alignment)); });
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, alignment);
}
