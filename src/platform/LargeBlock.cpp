// Large blocks from anonymous memory maps, with transparent huge pages on
// request.
#include "platform/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* AllocateLargeBlock(BlockPages pages) {
  // Map twice the size and cut away what lies outside the aligned block:
  // the system aligns a map to pages only.
  const std::size_t mapped = 2 * kLargeBlockSize;
  void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (start + kLargeBlockSize - 1) & ~(std::uintptr_t{kLargeBlockSize} - 1);
  const std::size_t before = aligned - start;
  const std::size_t after = mapped - before - kLargeBlockSize;
  if (before) munmap(map, before);
  if (after) munmap(reinterpret_cast<void*>(aligned + kLargeBlockSize), after);
  void* block = reinterpret_cast<void*>(aligned);
  // Requests both: without huge pages a kHuge block is used with small ones,
  // and a kSmall one is kept from huge pages also where the system gives them
  // to every large enough map unasked (transparent huge pages "always").
  madvise(block, kLargeBlockSize, pages == BlockPages::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  return block;
}

void ReleaseLargeBlock(void* block) {
  if (block) munmap(block, kLargeBlockSize);
}

}  // namespace platform
