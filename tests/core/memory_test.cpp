#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using Memory = orvtest::RuntimeTest;
using MemoryDeath = orvtest::RuntimeTest;

TEST_F(Memory, CountsUsedAndPeak) {
  uint64_t before = mem_used_bytes();
  void* a = mem_alloc(100);
  EXPECT_EQ(mem_used_bytes(), before + 100);
  a = mem_realloc(a, 300);
  EXPECT_EQ(mem_used_bytes(), before + 300);
  mem_free(a);
  EXPECT_EQ(mem_used_bytes(), before);
  EXPECT_GE(mem_peak_bytes(), before + 300);
}

TEST_F(Memory, AdapterCountsContainers) {
  uint64_t before = mem_used_bytes();
  rt::vector<int> v(1000);
  EXPECT_GE(mem_used_bytes(), before + 4000);
}

namespace {
constexpr double kBytesAsMib = 1.0 / 1048576.0;  // OPTION MEMORYLIMIT takes MiB
}

TEST_F(MemoryDeath, LimitAllowsExactlyTheRemainingBytes) {
  orvtest::ScopedWorkDir work;
  // In a fresh process nothing is in use yet: limit 1000 with 900 used. Earlier tests of
  // the same process shift both by what they left allocated.
  static uint64_t base;
  base = mem_used_bytes();
  std::string expect = "Memory allocation was stopped before the ORVALINDE memory limit was exceeded "
                       "\\(requested=101 used=" + std::to_string(base + 900) + " peak=[0-9]+ limit=" +
                       std::to_string(base + 1000) + "\\)";
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(static_cast<double>(base + 1000) * kBytesAsMib);
        void* fill = mem_alloc(900);
        void* ok = mem_alloc(100);  // exactly reaches the limit
        mem_free(ok);
        mem_alloc(101);
        (void)fill;
        std::exit(0);
      },
      testing::ExitedWithCode(1), expect);
}

TEST_F(MemoryDeath, CallocOverflowReportsTheFullRange) {
  orvtest::ScopedWorkDir work;
  EXPECT_EXIT(mem_calloc(size_t{1} << 33, size_t{1} << 31), testing::ExitedWithCode(1),
              "Memory allocation size overflow \\(requested=18446744073709551615 .*"
              "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。");
}

TEST_F(MemoryDeath, OptionMemoryLimitRefusals) {
  orvtest::ScopedWorkDir work;
  for (double v : {0.0, -1.0, rt_null_value(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EXIT(cmd_option_memorylimit(v), testing::ExitedWithCode(1),
                "OPTION MEMORYLIMIT requires a positive finite MiB value")
        << v;
  }
  // 2^44 MiB is 2^64 bytes: refused before any conversion can overflow.
  for (double v : {17592186044416.0, 1e300}) {
    EXPECT_EXIT(cmd_option_memorylimit(v), testing::ExitedWithCode(1), "OPTION MEMORYLIMIT value is too large") << v;
  }
  EXPECT_EXIT(
      {
        void* big = mem_alloc(3 * 1048576);
        (void)big;
        cmd_option_memorylimit(1);
      },
      testing::ExitedWithCode(1), "stopped before the ORVALINDE memory limit was exceeded \\(requested=0 used=");
}

// mem_init_limit acts once per process, as a start-up step: checked in a child of its own.
TEST_F(Memory, DefaultLimitIsSixtyPercentOfPhysicalMemory) {
  orvtest::expect_in_child([] {
    mem_init_limit();
    uint64_t phys = mem_detect_physical();
    ASSERT_GT(phys, 0u);
    EXPECT_EQ(mem_limit_bytes(), (phys / 10) * 6);
    EXPECT_EQ(mem_limit_is_active(), 1);
  });
}

TEST_F(Memory, ZeroBytesAndResizing) {
  uint64_t before = mem_used_bytes();
  void* z = mem_alloc(0);
  EXPECT_EQ(mem_used_bytes(), before + 1);
  z = mem_realloc(z, 150);
  EXPECT_EQ(mem_used_bytes(), before + 150);
  z = mem_realloc(z, 20);
  EXPECT_EQ(mem_used_bytes(), before + 20);
  EXPECT_EQ(mem_realloc(z, 0), nullptr);
  EXPECT_EQ(mem_used_bytes(), before);
  char* s = mem_strdup(nullptr);
  EXPECT_STREQ(s, "");
  mem_free(s);
  mem_free(nullptr);
}

TEST_F(Memory, AdapterStringAndMapCount) {
  uint64_t before = mem_used_bytes();
  {
    rt::string s(1000, 'x');
    rt::map<int, int> m;
    for (int i = 0; i < 100; ++i) m[i] = i;
    EXPECT_GE(mem_used_bytes(), before + 1000 + 100 * 2 * sizeof(int));
  }
  EXPECT_EQ(mem_used_bytes(), before);
}

// Blocks the platform allocated can reach mem_free and mem_realloc: they go back to the
// platform untouched and uncounted. The sanitizer build fails here if the allocator so
// much as reads the bytes in front of them; 1 MiB is a block mapped on its own.
TEST_F(Memory, PlatformBlocksPassThroughUncounted) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{8}, size_t{24}, size_t{4096}, size_t{1} << 20}) {
    uint64_t before = mem_used_bytes();
    void* p = std::malloc(n);
    ASSERT_NE(p, nullptr);
    mem_free(p);
    EXPECT_EQ(mem_used_bytes(), before) << n;
    auto* q = static_cast<char*>(std::malloc(n + 1));
    ASSERT_NE(q, nullptr);
    q[0] = 'x';
    q = static_cast<char*>(mem_realloc(q, n + 100));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[0], 'x') << n;
    EXPECT_EQ(mem_used_bytes(), before) << n;
    EXPECT_EQ(mem_realloc(q, 0), nullptr);  // released by the platform (the leak check sees it)
    EXPECT_EQ(mem_used_bytes(), before) << n;
  }
}

// Tracked and platform blocks allocated, resized and released in random order side by
// side, against a model of what is live: used is always the tracked sizes' sum, contents
// survive every resize, and each block goes back to where it came from. Now and then a
// block is large enough to be mapped far from the others.
TEST_F(Memory, TrackedAndPlatformBlocksModel) {
  struct Live {
    size_t size;
    bool tracked;
    unsigned char fill;
  };
  std::map<unsigned char*, Live> live;  // the model itself lives outside the tracked heap
  std::mt19937 rng(20261214);
  auto pick_size = [&]() -> size_t {
    unsigned r = rng() % 1000;
    if (r < 900) return rng() % 200;
    if (r < 995) return 4096 + rng() % 16384;
    return (size_t{1} << 20) + rng() % 4096;
  };
  auto counted = [](const Live& b) -> uint64_t { return b.tracked ? std::max<size_t>(b.size, 1) : 0; };
  auto intact = [](const unsigned char* p, size_t n, unsigned char fill) {
    return std::all_of(p, p + n, [fill](unsigned char c) { return c == fill; });
  };
  const uint64_t base = mem_used_bytes();
  uint64_t expected = base;
  for (int step = 0; step < 10000; ++step) {
    unsigned op = rng() % 4;
    if (live.empty() || (op < 2 && live.size() < 400)) {
      Live b{pick_size(), rng() % 4 != 0, static_cast<unsigned char>(step)};
      auto* p = static_cast<unsigned char*>(b.tracked ? mem_alloc(b.size) : std::malloc(b.size + 1));
      ASSERT_NE(p, nullptr);
      std::memset(p, b.fill, b.size);
      live[p] = b;
      expected += counted(b);
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      unsigned char* p = it->first;
      Live b = it->second;
      ASSERT_TRUE(intact(p, b.size, b.fill)) << "step " << step;
      live.erase(it);
      expected -= counted(b);
      if (op == 2) {
        size_t size = rng() % 8 == 0 ? 0 : pick_size();
        auto* q = static_cast<unsigned char*>(mem_realloc(p, size));
        if (size == 0) {
          EXPECT_EQ(q, nullptr);
        } else {
          ASSERT_NE(q, nullptr);
          ASSERT_TRUE(intact(q, std::min(size, b.size), b.fill)) << "step " << step;
          std::memset(q, b.fill, size);
          b.size = size;
          live[q] = b;
          expected += counted(b);
        }
      } else {
        mem_free(p);
      }
    }
    ASSERT_EQ(mem_used_bytes(), expected) << "step " << step;
  }
  for (auto& [p, b] : live) mem_free(p);
  EXPECT_EQ(mem_used_bytes(), base);
}
