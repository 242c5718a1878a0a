#include "runtime/value/value_blocks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tevo::value_blocks {

namespace {

#if defined(MREMAP_MAYMOVE)
constexpr bool kCanRemap = true;
#else
constexpr bool kCanRemap = false;
#endif

bool is_mapped(size_t bytes) {
    return kCanRemap && bytes >= kMappedBytes;
}

size_t whole_pages(size_t bytes) {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// The leak checker looks for pointers in the allocator's blocks only:
// a mapping holding the last handles to records is shown to it.
void show_to_leak_checker(Block block) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(block.memory, block.bytes);
#else
    (void)block;
#endif
}

void hide_from_leak_checker(Block block) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(block.memory, block.bytes);
#else
    (void)block;
#endif
}

Block mapped(Block block, size_t bytes) {
    bytes = whole_pages(bytes);
    void* memory;
#if defined(MREMAP_MAYMOVE)
    if (is_mapped(block.bytes))
        memory = mremap(block.memory, block.bytes, bytes, MREMAP_MAYMOVE);
    else
#endif
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    Block grown{memory, bytes};
    if (is_mapped(block.bytes)) {
        hide_from_leak_checker(block);
    } else if (block.memory) {
        std::memcpy(memory, block.memory, block.bytes);
        std::free(block.memory);
    }
    show_to_leak_checker(grown);
    return grown;
}

} // namespace

Block grown(Block block, size_t bytes) {
    if (is_mapped(bytes))
        return mapped(block, bytes);
    void* memory = block.memory ? std::realloc(block.memory, bytes) : std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return {memory, bytes};
}

void release(Block block) {
    if (is_mapped(block.bytes)) {
        hide_from_leak_checker(block);
        munmap(block.memory, block.bytes);
    } else {
        std::free(block.memory);
    }
}

} // namespace tevo::value_blocks
