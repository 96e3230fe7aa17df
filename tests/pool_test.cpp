#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/pool.h"

namespace {
using bw::poolAllocate;
using bw::poolFree;

struct Block {
  unsigned char* p;
  std::size_t size;
  unsigned char mark;
};

void fill(const Block& b) { std::memset(b.p, b.mark, b.size); }

bool intact(const Block& b) {
  for (std::size_t i = 0; i < b.size; ++i)
    if (b.p[i] != b.mark) return false;
  return true;
}

// Blocks of every size a scene asks for, interleaved, freed in a scattered
// order and asked for again: no block overlaps another (each keeps its own
// bytes), and each is aligned for any fundamental type.
TEST(PoolTest, MixedSizesNeverOverlapThroughFreesAndReuse) {
  const std::size_t sizes[] = {1, 8, 16, 17, 40, 56, 64, 65, 100, 256, 264, 1000, 1024, 1025, 4000};
  std::mt19937 rng(7);
  std::vector<Block> live;
  unsigned char mark = 1;
  auto take = [&](std::size_t size) {
    Block b{static_cast<unsigned char*>(poolAllocate(size)), size, mark++};
    if (mark == 0) mark = 1;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % 16, 0u) << size;
    fill(b);
    live.push_back(b);
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3000; ++i) take(sizes[rng() % std::size(sizes)]);
    for (auto& b : live) ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes overwritten";
    std::shuffle(live.begin(), live.end(), rng);
    for (std::size_t i = live.size() / 2; i < live.size(); ++i) poolFree(live[i].p, live[i].size);
    live.resize(live.size() / 2);
  }
  for (auto& b : live) {
    EXPECT_TRUE(intact(b)) << "block of " << b.size << " bytes overwritten";
    poolFree(b.p, b.size);
  }
}

// Random pushes, erases and filtered erases, from empty through the element
// held in place of the pointer to a block and back: the slim array holds what a
// plain vector holds, in the same order, and frees what it drops (the sanitized
// build of this test sees a leak or a double free).
TEST(PoolTest, SlimVectorKeepsTheElementsAndOrderOfAPlainVector) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    bw::SlimVector<std::unique_ptr<int>> slim;
    std::vector<int> plain;
    int next = 0;
    for (int step = 0; step < 40; ++step) {
      const unsigned op = rng() % 8;
      if (op < 4 || plain.empty()) {
        slim.push_back(std::make_unique<int>(next));
        plain.push_back(next++);
      } else if (op < 7) {
        const std::size_t at = rng() % plain.size();
        slim.erase(slim.begin() + at);
        plain.erase(plain.begin() + static_cast<long>(at));
      } else {
        const int mod = 2 + static_cast<int>(rng() % 3);
        slim.eraseIf([&](const std::unique_ptr<int>& p) { return *p % mod == 0; });
        std::erase_if(plain, [&](int v) { return v % mod == 0; });
      }
      ASSERT_EQ(slim.size(), plain.size()) << "round " << round << " step " << step;
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(*slim[i], plain[i]) << "round " << round << " at " << i;
    }
  }
}

}  // namespace
