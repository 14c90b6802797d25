#include <gtest/gtest.h>

#include "runtime/core/memory.h"

TEST(Memory, CountsUsedAndPeak) {
  uint64_t before = mem_used_bytes();
  void* a = mem_alloc(100);
  EXPECT_EQ(mem_used_bytes(), before + 100);
  a = mem_realloc(a, 300);
  EXPECT_EQ(mem_used_bytes(), before + 300);
  mem_free(a);
  EXPECT_EQ(mem_used_bytes(), before);
  EXPECT_GE(mem_peak_bytes(), before + 300);
}

TEST(Memory, AdapterCountsContainers) {
  uint64_t before = mem_used_bytes();
  rt::vector<int> v(1000);
  EXPECT_GE(mem_used_bytes(), before + 4000);
}
