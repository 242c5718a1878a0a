#pragma once

// Blocks of memory whose content may move as bytes (ArrayItems). A small
// block comes from the allocator and grows by realloc, which extends it
// where it lies when it can. A block of kMappedBytes or more is a mapping
// of its own, grown by remapping: its pages move without being copied, and
// those not yet written take no memory. An allocator grows a large block
// by allocating another, copying into it and freeing the first, which
// writes every byte twice and, for a while, holds both.

#include <cstddef>

namespace tevo::value_blocks {

inline constexpr size_t kMappedBytes = size_t{1} << 20;

struct Block {
    void* memory = nullptr;
    size_t bytes = 0;
};

// A block of at least `bytes` (more than block.bytes) holding block's
// bytes, which is let go; its size is what it holds in all. Throws
// std::bad_alloc, block unchanged, when memory runs out.
Block grown(Block block, size_t bytes);
void release(Block block);

} // namespace tevo::value_blocks
