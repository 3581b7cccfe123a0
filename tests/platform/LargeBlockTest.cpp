// Tests of the large blocks: size, alignment, zero fill, memory that becomes
// resident only as it is used, and given back.
#include "platform/LargeBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "support/HeapUsage.h"

using platform::BlockPages;
using platform::kLargeBlockSize;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The "VmFlags" of the mapping of this process that holds `address`, as
// /proc/self/smaps shows them (" nh" for no huge pages, " hg" for huge
// pages asked for); empty when none holds it.
std::string VmFlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

}  // namespace

TEST(LargeBlockTest, BlocksAreAlignedZeroFilledAndWritable) {
  const std::vector<unsigned char> zeros(kLargeBlockSize, 0);
  for (BlockPages pages : {BlockPages::kSmall, BlockPages::kHuge}) {
    SCOPED_TRACE(pages == BlockPages::kSmall ? "small pages" : "huge pages");
    std::array<unsigned char*, 3> blocks{};
    for (int i = 0; i < 3; ++i) {
      auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(pages));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kLargeBlockSize, 0u);
      EXPECT_EQ(std::memcmp(block, zeros.data(), zeros.size()), 0);
      std::memset(block, i + 1, kLargeBlockSize);
      blocks[i] = block;
    }
    // Separate blocks: each kept what was written into it.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(blocks[i][0], i + 1);
      EXPECT_EQ(blocks[i][kLargeBlockSize - 1], i + 1);
    }
    for (unsigned char* block : blocks) platform::ReleaseLargeBlock(block);
  }
  platform::ReleaseLargeBlock(nullptr);
}

TEST(LargeBlockTest, ASmallPageBlockCostsOnlyThePagesTouched) {
  const std::size_t before = testsupport::ResidentBytes();
  ASSERT_GT(before, 0u);
  auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(BlockPages::kSmall));
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[kLargeBlockSize / 2] = 2;
  const std::size_t touched = testsupport::ResidentBytes();
  platform::ReleaseLargeBlock(block);
  // Two pages, give or take what the process did meanwhile; a huge page
  // would be 2 MiB.
  EXPECT_LT(touched, before + kMiB / 4);
}

// Where the system gives every large map huge pages unasked (transparent
// huge pages "always"), a small-page block would cost 2 MiB at its first
// byte: it asks for small pages, whatever the system's setting is.
TEST(LargeBlockTest, EachBlockAsksForItsKindOfPages) {
  if (!boost::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "this kernel has no transparent huge pages: every block has small pages";
  for (BlockPages pages : {BlockPages::kSmall, BlockPages::kHuge}) {
    const bool small = pages == BlockPages::kSmall;
    SCOPED_TRACE(small ? "small pages" : "huge pages");
    void* block = platform::AllocateLargeBlock(pages);
    ASSERT_NE(block, nullptr);
    const std::string flags = VmFlagsAt(block);
    platform::ReleaseLargeBlock(block);
    ASSERT_NE("", flags) << "no mapping holds the block";
    EXPECT_EQ(small, flags.find(" nh ") != std::string::npos) << flags;
    EXPECT_EQ(!small, flags.find(" hg ") != std::string::npos) << flags;
  }
}

TEST(LargeBlockTest, ReleasedBlocksGoBackToTheSystem) {
  // Filled blocks of either kind make the process larger by their size, and
  // releasing them makes it smaller by as much again.
  std::array<void*, 8> blocks{};
  const std::size_t before = testsupport::ResidentBytes();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    blocks[i] = platform::AllocateLargeBlock(i % 2 ? BlockPages::kHuge : BlockPages::kSmall);
    ASSERT_NE(blocks[i], nullptr);
    std::memset(blocks[i], 0x5A, kLargeBlockSize);
  }
  const std::size_t filled = testsupport::ResidentBytes();
  for (void* block : blocks) platform::ReleaseLargeBlock(block);
  const std::size_t released = testsupport::ResidentBytes();
  const std::size_t all = blocks.size() * kLargeBlockSize;
  EXPECT_GE(filled, before + all - kMiB);
  EXPECT_LE(released + all - kMiB, filled);
}
