// Large memory blocks straight from the system, for allocators that carve
// many small records out of a few blocks.
#pragma once

#include <cstddef>

namespace platform {

// The size of every large block: 2 MiB, the size of a huge page on x86-64,
// so that one block can be one page.
constexpr std::size_t kLargeBlockSize = std::size_t{2} << 20;

// How a block's memory becomes resident.
enum class BlockPages {
  // Page by page, as it is first touched: a block of which a few bytes are
  // used costs a few KiB, also where the system would otherwise give every
  // large map huge pages.
  kSmall,
  // Where the system offers transparent huge pages, the block asks for one:
  // the first touch makes all 2 MiB resident with one page fault instead of
  // 512. For blocks that are going to be filled.
  kHuge,
};

// A zero-filled block of kLargeBlockSize bytes whose address is a multiple
// of kLargeBlockSize (so the block of any address inside it is that address
// rounded down). Null when the system has no memory to give.
void* AllocateLargeBlock(BlockPages pages);

// Gives a block from AllocateLargeBlock back to the system, all of its
// memory at once; null is ignored.
void ReleaseLargeBlock(void* block);

}  // namespace platform
