/*
 * Grows and releases blocks whose size alone tells whether they came from the allocator or are a
 * mapping, so a caller must hand back each Block with the size grown returned.
 */
#include "runtime/value/value_blocks.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tevo::value_blocks {

namespace {

// Under the address sanitizer every block stays with its allocator, whose
// limits and leak checker see only the blocks it hands out.
#if defined(MREMAP_MAYMOVE) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kCanRemap = true;
#else
constexpr bool kCanRemap = false;
#endif

bool is_mapped(size_t bytes) {
    return kCanRemap && bytes >= kMappedBytes;
}

// Rounds up: with 4096-byte pages, 1048577 bytes become 257 pages, 1052672 bytes.
size_t whole_pages(size_t bytes) {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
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
    // An allocator block crossing kMappedBytes is copied over once, and freed only after the
    // mapping succeeded, so a throw leaves it intact.
    if (!is_mapped(block.bytes) && block.memory) {
        std::memcpy(memory, block.memory, block.bytes);
        std::free(block.memory);
    }
    return {memory, bytes};
}

} // namespace

Block grown(Block block, size_t bytes) {
    if (is_mapped(bytes))
        return mapped(block, bytes);
    // A failed realloc keeps the old block valid, so the throw below loses nothing.
    void* memory = block.memory ? std::realloc(block.memory, bytes) : std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return {memory, bytes};
}

void release(Block block) {
    if (is_mapped(block.bytes)) {
        munmap(block.memory, block.bytes);
    } else {
        // An empty Block lands here too, and freeing null does nothing.
        std::free(block.memory);
    }
}

} // namespace tevo::value_blocks
