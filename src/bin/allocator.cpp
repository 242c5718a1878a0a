// Release programs allocate through mimalloc, which replaces malloc for the
// whole process. Its heap is taken in 2 MiB pages: a script that builds a
// large structure keeps touching fresh memory, and on this platform's small
// pages every first touch is a fault of its own (a parsed document of a
// million nodes spent most of its time there).

#include <cstddef>
#include <cstdlib>
#include <mimalloc.h>
#include <new>

namespace {

// Before main, so that the runtime's first large allocations already come
// in large pages. A setting in the environment is left to mimalloc.
[[gnu::constructor]] void take_large_os_pages() {
    if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr)
        mi_option_enable(mi_option_large_os_pages);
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
    return allocate_or_throw([=] { return mi_malloc_aligned(size, static_cast<std::size_t>(alignment)); });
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
