// Tests of the large blocks: size, alignment, zero fill, given back.
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(LargeBlockTest, BlocksAreAlignedZeroFilledAndWritable) {
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 3; ++i) {
    auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % platform::kLargeBlockSize, 0u);
    const std::vector<unsigned char> zeros(platform::kLargeBlockSize, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), zeros.size()), 0);
    std::memset(block, i + 1, platform::kLargeBlockSize);
    blocks.push_back(block);
  }
  // Separate blocks: each kept what was written into it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i][0], i + 1);
    EXPECT_EQ(blocks[i][platform::kLargeBlockSize - 1], i + 1);
  }
  for (unsigned char* block : blocks) platform::ReleaseLargeBlock(block);
  platform::ReleaseLargeBlock(nullptr);
}
