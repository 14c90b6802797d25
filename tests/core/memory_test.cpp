#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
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
