// Statement temporaries, result rings and the text builder: lifetimes, sizes, limits.
#include "runtime/core/temps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"

namespace {

using ::testing::ExitedWithCode;

using TempsTest = orvtest::RuntimeTest;
using TempsDeathTest = orvtest::RuntimeTest;
using ResultRingTest = orvtest::RuntimeTest;
using TextBuilderTest = orvtest::RuntimeTest;
using TextBuilderDeathTest = orvtest::RuntimeTest;

TEST_F(TempsTest, ChainGrowsAndOneSweepFreesEverything) {
  temp_free_all();
  // Starting from an empty chain makes the block count and the byte totals exact.
  uint64_t used_before = mem_used_bytes();
  char* first = static_cast<char*>(temp_alloc(10));
  std::strcpy(first, "first");
  // The first pass asks for 0 bytes and still adds a block, hence 1 + 100 = 101 blocks.
  for (int i = 0; i < 100; ++i) temp_alloc(static_cast<uint64_t>(i) * 7);
  EXPECT_EQ(temp_block_count(), 101u);
  EXPECT_STREQ(first, "first");  // earlier temporaries survive later ones
  EXPECT_GT(mem_used_bytes(), used_before);
  temp_free_all();
  EXPECT_EQ(temp_block_count(), 0u);
  EXPECT_EQ(mem_used_bytes(), used_before);
}

TEST_F(TempsTest, FreeAllOnEmptyChainTouchesNoMemory) {
  temp_free_all();
  uint64_t used = mem_used_bytes();
  uint64_t peak = mem_peak_bytes();
  // The sweep runs before each statement, so on an empty chain it must cost no memory; a changed
  // peak would reveal even a brief allocation.
  for (int i = 0; i < 1000; ++i) temp_free_all();
  EXPECT_EQ(mem_used_bytes(), used);
  EXPECT_EQ(mem_peak_bytes(), peak);
}

TEST_F(TempsTest, PayloadIsAlignedForDoubles) {
  // Sizes that are not multiples of 16 would expose a payload placed straight after an unpadded
  // header or a neighbouring block.
  for (uint64_t n : {1u, 3u, 17u}) {
    auto address = reinterpret_cast<uintptr_t>(temp_alloc(n));
    EXPECT_EQ(address % 16, 0u);
  }
  temp_free_all();
}

TEST_F(TempsTest, CopyStringCopiesAndTreatsNullAsEmpty) {
  const char* source = "日本語 text";
  char* copy = temp_copy_string(source);
  EXPECT_NE(copy, source);
  EXPECT_STREQ(copy, source);
  EXPECT_STREQ(temp_copy_string(nullptr), "");
  temp_free_all();
}

TEST_F(TempsTest, ShortCopyAcceptsUpTo8191Bytes) {
  // 8191 bytes plus the terminator make 8192; a text of 8192 bytes would need one more and is
  // fatal.
  std::string text(8191, 'x');
  char* copy = temp_copy_short_string(text.c_str());
  EXPECT_EQ(std::string(copy), text);
  EXPECT_STREQ(temp_copy_short_string(nullptr), "");
  temp_free_all();
}

TEST_F(TempsDeathTest, ShortCopyRefuses8192Bytes) {
  std::string text(8192, 'x');
  EXPECT_EXIT(temp_copy_short_string(text.c_str()), ExitedWithCode(1),
              "Temporary string too long / 【文字列処理】一時文字列が長すぎます。");
}

TEST_F(TempsDeathTest, AllocBeyond64MiBPlusTerminatorIsFatal) {
  // kMaxTempBytes already includes the terminator, so the first refused size is two bytes above
  // the longest text.
  EXPECT_EXIT(temp_alloc(kMaxTempBytes + 1), ExitedWithCode(1), "Text input exceeds 64 MiB limit");
}

// The largest temporary holds a text of the largest length with its terminator: every
// byte of it is usable, it is on the chain and counted, and a copy of that text (which
// asks for the same size again) succeeds too.
TEST_F(TempsTest, AllocOfTheLargestTextSucceeds) {
  static_assert(kMaxTempBytes == kMaxTextBytes + 1);
  temp_free_all();
  const uint64_t used_before = mem_used_bytes();
  char* block = static_cast<char*>(temp_alloc(kMaxTempBytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(temp_block_count(), 1u);
  // At least, not exactly: the accounting may include the chain's own overhead on top of the
  // payload.
  EXPECT_GE(mem_used_bytes() - used_before, kMaxTempBytes);
  std::memset(block, 'a', kMaxTextBytes);
  block[kMaxTextBytes] = 0;
  EXPECT_EQ(text_length_checked(block), kMaxTextBytes);

  char* copy = temp_copy_string(block);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, block);
  EXPECT_EQ(temp_block_count(), 2u);
  EXPECT_EQ(text_length_checked(copy), kMaxTextBytes);
  // Comparing kMaxTempBytes covers the terminator as well as the text.
  EXPECT_EQ(std::memcmp(copy, block, kMaxTempBytes), 0);

  temp_free_all();
  EXPECT_EQ(temp_block_count(), 0u);
  EXPECT_EQ(mem_used_bytes(), used_before);
}

TEST_F(TempsTest, GrowableBufferAdoptedOntoTheChain) {
  temp_free_all();
  uint64_t used_before = mem_used_bytes();
  char* buffer = temp_buffer_new(4);
  std::strcpy(buffer, "abc");
  // Resizing may move the block, so the returned pointer replaces the old one, which must not be
  // used again. The first four bytes are carried over.
  buffer = temp_buffer_resize(buffer, 100000);
  std::memset(buffer + 3, 'd', 99990);
  buffer[99993] = 0;
  // A growable buffer is off the chain until it is adopted, so a sweep would not free it. Adoption
  // keeps the address and hands ownership to the next temp_free_all.
  EXPECT_EQ(temp_block_count(), 0u);
  char* adopted = temp_buffer_adopt(buffer);
  EXPECT_EQ(adopted, buffer);
  EXPECT_EQ(temp_block_count(), 1u);
  EXPECT_EQ(std::strncmp(adopted, "abcddd", 6), 0);
  temp_free_all();
  EXPECT_EQ(mem_used_bytes(), used_before);

  char* dropped = temp_buffer_new(64);
  // A buffer that is never adopted has to be discarded by its holder, as no sweep will reach it.
  temp_buffer_discard(dropped);
  EXPECT_EQ(mem_used_bytes(), used_before);
}

TEST_F(ResultRingTest, SlotsRotateAndResultsLastCountCalls) {
  static NumberTextRing ring;
  // Pins the slot counts and sizes: callers may hold kCount results at once, and a smaller ring
  // would overwrite text still in use.
  static_assert(NumberTextRing::kCount == 16 && NumberTextRing::kBytes == 128);
  static_assert(CharRing::kCount == 8 && CharRing::kBytes == 16);
  static_assert(TextRing::kCount == 8 && TextRing::kBytes == 8192);
  static_assert(HashRegexRing::kCount == 8 && HashRegexRing::kBytes == 32768);
  char* first = ring.next();
  std::strcpy(first, "kept");
  // Together with the first call this takes all 16 slots. Writing to the other 15 shows that they
  // do not overlap the first.
  for (int i = 1; i < NumberTextRing::kCount; ++i) {
    char* slot = ring.next();
    EXPECT_NE(slot, first);
    std::strcpy(slot, "other");
  }
  EXPECT_STREQ(first, "kept");
  EXPECT_EQ(ring.next(), first);  // the 17th call reuses the first slot
}

TEST_F(TextBuilderTest, AppendsGrowByDoublingFrom256) {
  TextBuilder builder{};
  // A builder with no appends has no buffer yet, but its result is still an empty string and not
  // null.
  EXPECT_STREQ(text_builder_result(&builder), "");
  text_builder_append(&builder, "abc");
  EXPECT_EQ(builder.capacity, 256u);
  EXPECT_EQ(builder.length, 3u);
  std::string expected = "abc";
  std::string chunk(100, 'z');
  for (int i = 0; i < 10; ++i) {
    text_builder_append(&builder, chunk.c_str());
    expected += chunk;
  }
  // A null append adds nothing, so the length stays 3 + 10 * 100 = 1003, and the terminator brings
  // the need to 1004.
  text_builder_append(&builder, nullptr);
  EXPECT_EQ(builder.length, expected.size());
  EXPECT_EQ(builder.capacity, 1024u);  // 256 -> 512 -> 1024 for 1004 bytes
  EXPECT_EQ(std::string(text_builder_result(&builder)), expected);
  temp_free_all();
}

TEST_F(TextBuilderTest, NumbersAppearAsPrinted) {
  TextBuilder builder{};
  text_builder_append_number(&builder, 1.0 / 3.0);
  text_builder_append(&builder, ",");
  // Null is written as the word NULL, and does not vanish as a null text does.
  text_builder_append_number(&builder, rt_null_value());
  text_builder_append(&builder, ",");
  text_builder_append_number(&builder, 1e21);
  EXPECT_STREQ(text_builder_result(&builder), "0.333333333333333,NULL,1e+21");
  temp_free_all();
}

TEST_F(TextBuilderTest, ReachesExactly64MiB) {
  TextBuilder builder{};
  std::string chunk(1 << 20, 'q');
  for (int i = 0; i < 64; ++i) text_builder_append(&builder, chunk.c_str());
  EXPECT_EQ(builder.length, 67108864u);
  // Doubling from 256 reaches 67108864, one byte short of text plus terminator. The next step is
  // capped at kMaxTempBytes, 67108865, instead of doubling to 128 MiB.
  EXPECT_EQ(builder.capacity, kMaxTempBytes);
  temp_free_all();
}

// The builder is filled inside the child, so the parent never holds the 64 MiB. The dollar sign is
// escaped because the expected message is a regular expression.
TEST_F(TextBuilderDeathTest, OneByteOver64MiBIsFatal) {
  EXPECT_EXIT(
      {
        TextBuilder builder{};
        std::string chunk(1 << 20, 'q');
        for (int i = 0; i < 64; ++i) text_builder_append(&builder, chunk.c_str());
        text_builder_append(&builder, "!");
      },
      ExitedWithCode(1), "PRINT\\$ result exceeds 64 MiB limit");
}

}  // namespace
