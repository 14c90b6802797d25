// The raw-deflate decoder against zlib's own deflate: whole and piecewise input, empty and
// stored blocks, corrupt and truncated streams, the output limit and a failing sink.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/memory.h"
#include "runtime/zip/zip_inflate.h"
#include "zip/zip_testing.h"

namespace {

bool append_sink(void* context, const unsigned char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
  return true;
}

bool refusing_sink(void*, const unsigned char*, size_t) { return false; }

// The bytes wrap at 256, and i / 7 keeps the sequence from simply repeating every 256 bytes: index
// 6 gives 186, index 7 gives 217 + 1 = 218.
std::string sample(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 31 + i / 7) & 0xFF));
  return s;
}

}  // namespace

TEST(ZipInflate, WholeBuffers) {
  // Level 0 gives stored blocks. The limit passed is exactly n, so output that just fills it must
  // succeed, also when n is 0.
  for (int level : {0, 1, 6, 9}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, size_t{200000}}) {
      const std::string data = sample(n);
      const std::string packed = ziptest::raw_deflate(data, level);
      size_t length = 99;
      unsigned char* out = zip_inflate_to_buffer(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                                                 n, &length);
      // An empty result is still a buffer, with its zero byte, because null means failure.
      ASSERT_TRUE(out) << level << " " << n;
      EXPECT_EQ(length, n);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), data);
      EXPECT_EQ(out[length], 0);
      mem_free(out);
    }
  }
}

TEST(ZipInflate, PiecewiseInputGivesTheSameBytes) {
  // The run of z packs into few bytes, so one small piece of input can yield a lot of output.
  const std::string data = sample(300000) + std::string(300000, 'z');
  const std::string packed = ziptest::raw_deflate(data);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, packed.size()}) {
    ZipInflater inf;
    zip_inflate_begin(&inf, data.size());
    std::string out;
    InflateStatus st = kInflateMore;
    // The decoder keeps its state between calls, down to one byte at a time. The loop ends at the
    // first status other than kInflateMore; input that ran out early would leave that status and
    // fail the check.
    for (size_t at = 0; at < packed.size() && st == kInflateMore; at += piece) {
      size_t n = std::min(piece, packed.size() - at);
      st = zip_inflate_feed(&inf, reinterpret_cast<const unsigned char*>(packed.data()) + at, n, append_sink, &out);
    }
    EXPECT_EQ(st, kInflateDone) << piece;
    EXPECT_EQ(inf.produced, data.size());
    zip_inflate_end(&inf);
    EXPECT_EQ(out, data) << piece;
  }
}

TEST(ZipInflate, Failures) {
  const std::string data = sample(100000);
  const std::string packed = ziptest::raw_deflate(data);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(packed.data());
  size_t length = 0;
  // Truncated, corrupt, one byte over the limit.
  EXPECT_EQ(zip_inflate_to_buffer(bytes, packed.size() / 2, data.size(), &length), nullptr);
  // The low three bits of 0xFF are a final-block flag of 1 and block type 3, which deflate
  // reserves.
  const unsigned char reserved[] = {0xFF, 0x00};
  EXPECT_EQ(zip_inflate_to_buffer(reserved, sizeof reserved, 100, &length), nullptr);
  EXPECT_EQ(zip_inflate_to_buffer(bytes, packed.size(), data.size() - 1, &length), nullptr);
  EXPECT_EQ(length, 0u);
  // The limit is never passed: output beyond it is not handed on.
  ZipInflater inf;
  zip_inflate_begin(&inf, 5000);
  std::string out;
  EXPECT_EQ(zip_inflate_feed(&inf, bytes, packed.size(), append_sink, &out), kInflateTooLarge);
  EXPECT_LE(out.size(), 5000u);
  zip_inflate_end(&inf);
  // The ended inflater is begun anew. The limit now fits the whole output, so the refusing sink is
  // the only cause of failure left.
  zip_inflate_begin(&inf, data.size());
  EXPECT_EQ(zip_inflate_feed(&inf, bytes, packed.size(), refusing_sink, nullptr), kInflateSinkFailed);
  zip_inflate_end(&inf);
}
