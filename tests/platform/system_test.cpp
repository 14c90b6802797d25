// The host layer's memory helpers: prefaulting a block leaves every byte as it was.
#include "runtime/platform/system.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace {

// A private anonymous mapping, freed at the end of the test.
struct Mapping {
  explicit Mapping(size_t n) : size(n) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~Mapping() {
    if (bytes) munmap(bytes, size);
  }
  size_t size;
  unsigned char* bytes;
};

TEST(PlatSystem, PrefaultKeepsEveryByte) {
  constexpr size_t kMiB = size_t{1} << 20;
  Mapping m(40 * kMiB);
  ASSERT_NE(m.bytes, nullptr);
  // Some pages written before (they must keep their bytes), most never touched (zero).
  for (size_t i = 0; i < m.size; i += 4096 * 37) m.bytes[i] = static_cast<unsigned char>(i / 4096 | 1);
  struct Case {
    size_t offset, size;
  } cases[] = {
      {0, 0}, {3, 1}, {4095, 3 * kMiB}, {kMiB + 5, 9 * kMiB + 7}, {0, 40 * kMiB}, {17, 40 * kMiB - 17},
  };
  for (const Case& c : cases) {
    plat_prefault_block(m.bytes + c.offset, c.size);
    for (size_t i = 0; i < m.size; i += 4096) {
      unsigned char want = i % (4096 * 37) == 0 ? static_cast<unsigned char>(i / 4096 | 1) : 0;
      ASSERT_EQ(m.bytes[i], want) << "page " << i / 4096 << " after " << c.offset << "+" << c.size;
      ASSERT_EQ(m.bytes[i + 4095], 0) << "page " << i / 4096;
    }
  }
  plat_prefault_block(nullptr, 10 * kMiB);  // nothing to do, nothing touched
}

}  // namespace
