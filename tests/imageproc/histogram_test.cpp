// Histogram counts and graph: the channel and bin words, statistics, counts against
// numpy's histogram, the graph's column mapping, colours and size limits.
#include "runtime/imageproc/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/core/hashes.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// Stands for a NULL number in the tables below: bins given as NaN must yield 0, and a NaN width or
// height must empty the graph.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using Histogram = orvtest::RuntimeTest;
using HistogramDeath = orvtest::RuntimeTest;

// Checks both argument parsers from tables. A missing or empty channel word falls back to RGB,
// letter case is ignored, and several spellings share one code. An unknown word such as "H" gives
// code 0, which is the refusal value.
TEST_F(Histogram, Words) {
  const struct {
    const char* word;
    int32_t code;
    const char* name;
  } cases[] = {{nullptr, 1, "RGB"}, {"", 1, "RGB"},        {"rgb", 1, "RGB"},
               {"r", 2, "R"},       {"A", 5, "A"},         {"y", 6, "LUMINANCE"},
               {"luminance", 6, "LUMINANCE"}, {"輝度", 6, "LUMINANCE"}, {"H", 0, nullptr}};
  for (const auto& c : cases) {
    const char* name = nullptr;
    EXPECT_EQ(parse_histogram_channel(c.word, &name), c.code) << (c.word ? c.word : "(none)");
    // The unknown word has no expected name, so its row checks the code alone.
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name);
    }
  }
  // With has = 0 the bins value is ignored and the default follows the value range: 256 for 255,
  // 1024 for 1, 4096 for 65535. With has = 1 the number is rounded half away from zero and capped
  // at 4096, so 2.5 gives 3, 0.5 gives 1 and 0.4 gives 0. Zero, negative and NaN inputs give 0,
  // meaning no valid bin count.
  const struct {
    double vm;
    int32_t has;
    double bins;
    int32_t expected;
  } bins[] = {{255, 0, 0, 256},   {1, 0, 0, 1024},    {65535, 0, 0, 4096}, {255, 1, 5000, 4096},
              {255, 1, 2.5, 3},   {255, 1, 0, 0},     {255, 1, -3, 0},     {255, 1, kNull, 0},
              {255, 1, 1e300, 4096}, {255, 1, INFINITY, 4096}, {255, 1, -INFINITY, 0},
              {255, 1, 0.4, 0},   {255, 1, 0.5, 1}};
  for (const auto& b : bins) {
    EXPECT_EQ(histogram_bins_from_arg(b.vm, b.has, b.bins), b.expected) << b.bins;
  }
}

TEST_F(Histogram, CountsAndStatistics) {
  // Two pixels whose R samples are 0 and 255 while the other channels hold 10, so a wrong channel
  // would show up in bin 10.
  make_image("pic", 2, 1, [](int x, int, int c) { return c == 0 ? (x == 0 ? 0 : 255) : 10; });
  HistogramInfo info;
  image_histogram("counts", "hi", "pic", 1, "R", 0, 0, 1, 1, &info);
  const std::vector<double> counts = values("counts");
  ASSERT_EQ(counts.size(), 256u);
  EXPECT_EQ(counts[0], 1.0);
  EXPECT_EQ(counts[255], 1.0);
  EXPECT_EQ(info.min, 0.0);
  EXPECT_EQ(info.max, 255.0);
  // (0 + 255) / 2 = 127.5, taken from the samples themselves.
  EXPECT_EQ(info.mean, 127.5);
  // Bins 0 and 255 tie with one sample apiece; the lower bin is reported as the mode.
  EXPECT_EQ(info.modeBin, 0);
  EXPECT_EQ(info.modeCount, 1);
  EXPECT_EQ(hash_get_number("hi", "mean"), 127.5);
  EXPECT_STREQ(hash_get_text("hi", "channel"), "R");
  EXPECT_EQ(hash_count("hi"), 10);
  const ArrayDesc* c = array_find_or_error("counts");
  // The counts are an ordinary array with no picture metadata, although they come from an image.
  EXPECT_EQ(c->width, 0);
  EXPECT_EQ(c->image.pixelMode, 0);
  EXPECT_EQ(c->used_count, 256);
  // "rgb" takes three samples per pixel; "y" reports LUMINANCE.
  image_histogram("counts", "hi", "pic", 1, "rgb", 1, 16, 1, 1, &info);
  EXPECT_EQ(info.sampleCount, 3 * info.pixelCount);
  EXPECT_EQ(values("counts").size(), 16u);
  // A null counts name and a null info pointer are accepted here; the hash is still written.
  image_histogram(nullptr, "hi", "pic", 1, "y", 0, 0, 0, 1, nullptr);
  EXPECT_STREQ(hash_get_text("hi", "channel"), "LUMINANCE");
  // An empty source: bins zeros and a record with only bins and range.
  cmd_dim("none", -1);
  image_histogram("counts", nullptr, "none", 0, nullptr, 1, 8, 1, 0, &info);
  EXPECT_EQ(values("counts"), std::vector<double>(8, 0.0));
  EXPECT_EQ(info.filled, 1);
  EXPECT_EQ(info.bins, 8);
  EXPECT_EQ(info.pixelCount, 0);
  // Invalid words or bins empty the counts and the hash.
  image_histogram("counts", "hi", "pic", 1, "H", 0, 0, 1, 1, &info);
  // The array and hash from the earlier calls still exist but are emptied, so stale counts cannot
  // be mistaken for a result.
  EXPECT_EQ(array_find_or_error("counts")->used_count, 0);
  EXPECT_EQ(hash_count("hi"), 0);
  // A bin count of -3 becomes 0, which is refused in the same way as the bad word.
  image_histogram_simple("counts", "pic", 0, nullptr, 1, -3);
  EXPECT_EQ(array_find_or_error("counts")->used_count, 0);
}

TEST_F(Histogram, CountsAgreeWithNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  orvtest::ScopedWorkDir dir;
  imgtest::UnitRandom rng(122);
  const int w = 83, h = 29;
  // Whole values from a fixed seed, so a failure can be repeated. With range (0, 256) and 256 bins
  // numpy's bins are one unit wide, and value v lands in bin v.
  make_image("pic", w, h, [&](int, int, int) { return std::floor(rng.next() * 256); });
  const std::vector<double> in = values("pic");
  const std::string script =
      "import numpy as np\n"
      "a = np.fromfile('in.f64', dtype=np.float64).reshape(-1, 4)\n"
      "out = [np.histogram(a[:, c], bins=256, range=(0, 256))[0] for c in range(4)]\n"
      "out.append(np.histogram(a[:, :3], bins=256, range=(0, 256))[0])\n"
      "np.array(out, dtype=np.float64).tofile('out.f64')\n";
  const std::vector<double> ref = imgtest::run_python_peer(script, in);
  // Five rows of 256: one for each of R, G, B and A, then one pooling the three colour channels.
  // Row c starts at c * 256.
  ASSERT_EQ(ref.size(), 5u * 256);
  const char* channels[] = {"R", "G", "B", "A", "RGB"};
  for (int c = 0; c < 5; ++c) {
    image_histogram_simple("counts", "pic", 1, channels[c], 0, 0);
    const std::vector<double> counts = values("counts");
    ASSERT_EQ(counts.size(), 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(counts[i], ref[c * 256 + i]) << channels[c] << " " << i;
  }
}

TEST_F(Histogram, GraphColumns) {
  // 256 pixels with R = x: a count of 1 in each of the 256 bins, plus one more in bin 7.
  make_image("pic", 257, 1, [](int x, int, int c) { return c == 0 ? (x == 256 ? 7 : x) : 0; });
  HistogramInfo info;
  // At 256 columns for 256 bins, column x shows bin x. The peak is 2, in bin 7.
  image_histogram_graph("g", "gi", "pic", 1, "R", 0, 0, 256, 100, 1, 1, &info);
  const ArrayDesc* g = array_find_or_error("g");
  EXPECT_EQ(g->width, 256);
  EXPECT_EQ(g->height, 100);
  EXPECT_EQ(g->image.pixelMode, 1);
  EXPECT_EQ(g->image.valueMax, 255.0);
  // The tallest bar spans all rows; the others are half as high.
  EXPECT_EQ(px("g", 7, 0, 1), 0.0);
  // Bars for R are red (255, 0, 0) on white, so red reads 255 in bar and background alike. The
  // checks therefore use channel 1, which is 0 in a bar and 255 outside it.
  EXPECT_EQ(px("g", 7, 0, 0), 255.0);
  // Row 0 is the top. A count of 1 against the peak of 2 fills 100 * 1 / 2 = 50 rows, namely 50 to
  // 99.
  EXPECT_EQ(px("g", 8, 49, 1), 255.0);  // background
  EXPECT_EQ(px("g", 8, 50, 1), 0.0);    // bar
  EXPECT_EQ(px("g", 8, 99, 3), 255.0);
  EXPECT_EQ(hash_count("gi"), 18);
  EXPECT_EQ(hash_get_number("gi", "barColorR"), 255.0);
  EXPECT_EQ(hash_get_number("gi", "backgroundColorB"), 255.0);
  EXPECT_EQ(hash_get_number("gi", "outputWidth"), 256.0);
  // 128 wide: two bins per column, the larger count shown; 512 wide: each bin twice.
  image_histogram_graph_simple("g", "pic", 1, "R", 0, 0, 128, 100);
  // Column 3 takes max(1, 2) = 2 and reaches the top, while column 4 covers bins 8 and 9 with a
  // largest count of 1. Averaging or sampling one bin could lose the peak.
  EXPECT_EQ(px("g", 3, 0, 1), 0.0);   // bins 6 and 7
  EXPECT_EQ(px("g", 4, 0, 1), 255.0);
  image_histogram_graph_simple("g", "pic", 1, "R", 0, 0, 512, 100);
  // Bin 7 fills columns 14 and 15; bin 8 starts at column 16 and is half as high.
  EXPECT_EQ(px("g", 14, 0, 1), 0.0);
  EXPECT_EQ(px("g", 15, 0, 1), 0.0);
  EXPECT_EQ(px("g", 16, 0, 1), 255.0);
  EXPECT_EQ(px("g", 16, 99, 1), 0.0);
}

TEST_F(Histogram, GraphColoursAndRange) {
  make_image("deep", 2, 1, [](int x, int, int c) { return c == 0 ? x * 65535.0 : 0; }, 65535);
  // The default is 4096 bins here, so 512 share a column. The samples 0 and 65535 fall in the
  // first and last columns, leaving column 3 empty. Colours scale to the source's 65535 instead of
  // 255.
  image_histogram_graph_simple("g", "deep", 1, "R", 0, 0, 8, 4);
  EXPECT_EQ(px("g", 0, 3, 0), 65535.0);
  EXPECT_EQ(px("g", 0, 3, 1), 0.0);
  EXPECT_EQ(px("g", 0, 3, 3), 65535.0);
  EXPECT_EQ(px("g", 3, 0, 2), 65535.0);  // background
  EXPECT_EQ(array_find_or_error("g")->image.pixelMode, 1);
  // LUMINANCE bars are black.
  image_histogram_graph_simple("g", "deep", 1, "LUMINANCE", 0, 0, 8, 4);
  EXPECT_EQ(px("g", 0, 3, 0), 0.0);
  // An empty source draws the background only.
  cmd_dim("none", -1);
  image_histogram_graph_simple("g", "none", 0, nullptr, 0, 0, 3, 2);
  // 3 * 2 pixels of four channels make 24 values, white and opaque.
  EXPECT_EQ(values("g"), std::vector<double>(24, 255.0));
  // Width 0, NULL or NaN sizes and bad words empty the graph and the hash without a message.
  const struct {
    double w, h;
    const char* channel;
  } quiet[] = {{0, 4, nullptr}, {kNull, 4, nullptr}, {4, kNull, nullptr}, {-1e300, 4, nullptr},
               {4, 4, "Q"}};
  for (const auto& q : quiet) {
    // A leftover entry is planted first, so that a count of 0 below proves the hash was cleared.
    hash_set_number("gi", "x", 1);
    image_histogram_graph("g", "gi", "deep", q.channel != nullptr, q.channel, 0, 0, q.w, q.h, 1,
                          1, nullptr);
    EXPECT_EQ(array_find_or_error("g")->used_count, 0) << q.w << " " << q.h;
    EXPECT_EQ(hash_count("gi"), 0);
  }
  // 16384 x 16383 passes the limit (recorded without drawing).
  HistogramInfo info;
  // 16384 * 16383 is one row short of the 16384 x 16384 size that is refused. Both output flags
  // are 0, so the limit is tested through info alone.
  image_histogram_graph("g", nullptr, "deep", 0, nullptr, 0, 0, 16384, 16383, 0, 0, &info);
  EXPECT_EQ(info.outputHeight, 16383);
}

TEST_F(HistogramDeath, GraphTooLarge) {
  make_image("pic", 1, 1, [](int, int, int) { return 1.0; });
  const std::string msg = orvtest::exact(kImageMsgOutputTooLarge);
  // The other checks compare against this same constant, so its wording is pinned once here.
  EXPECT_EQ(std::string(kImageMsgOutputTooLarge),
            "IMAGE failed: output image too large / 【IMAGE】出力画像が大きすぎます。");
  // The first size is the smallest step past the accepted 16384 x 16383; the others are huge or
  // infinite and must be refused too.
  const double sizes[][2] = {{16384, 16384}, {1e300, 2}, {2, INFINITY}, {1e300, 1e300}};
  for (const auto& s : sizes) {
    EXPECT_EXIT(image_histogram_graph_simple("g", "pic", 0, nullptr, 0, 0, s[0], s[1]),
                ::testing::ExitedWithCode(1), msg);
  }
  ArrayDesc* pic = make_image("pic", 2, 2, [](int, int, int) { return 1.0; });
  // A 2 x 2 picture needs 2 * 2 * 4 = 16 elements, and 4 is too few.
  pic->used_count = 4;
  EXPECT_EXIT(image_histogram_simple("c", "pic", 0, nullptr, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  // The element count is still short, yet the metadata message is expected: the size is judged
  // before the buffer.
  pic->width = -1;
  EXPECT_EXIT(image_histogram_simple("c", "pic", 0, nullptr, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
}

}  // namespace
