// Palette extraction: count rounding and refusal, sampling, k-means results, the grids, the
// palette image's metadata, and the mended element-count check.
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/palette_extract.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <tuple>

#include "imageproc_testing.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/palette_colors.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;

// Every ordered comparison with NaN is false, so a count check written only as "below the minimum
// or above the maximum" would let this value through.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using PaletteColors = orvtest::RuntimeTest;
using PaletteExtract = orvtest::RuntimeTest;
using PaletteExtractDeath = orvtest::RuntimeTest;

TEST_F(PaletteColors, SampleCountAndNearest) {
  // The five results fit max(1, N, min(pixels, 4096)): 10000 pixels are capped at 4096, 4 pixels
  // with N = 8 give 8, and 0 with 0 still gives 1.
  EXPECT_EQ(color_sample_count(10000, 8), 4096);
  EXPECT_EQ(color_sample_count(4, 8), 8);
  EXPECT_EQ(color_sample_count(0, 0), 1);
  EXPECT_EQ(color_sample_count(100, 3), 100);
  // This pixel count does not fit in 32 bits, so the parameter has to stay 64-bit.
  EXPECT_EQ(color_sample_count(3000000000LL, 4096), 4096);
  const PaletteColor pal[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {5, 0, 0}};
  // Entries 1 and 2 are the same colour; the lower index wins.
  EXPECT_EQ(color_nearest_index(pal, 4, 9, 0, 0), 1);
  EXPECT_EQ(color_nearest_index(pal, 4, 5, 0, 0), 3);
  EXPECT_EQ(color_nearest_index(pal, 4, 2.5, 0, 0), 0);  // tie 0 / 3: the lower index
  // An empty or null palette also yields 0, so index 0 alone does not prove that a match exists.
  EXPECT_EQ(color_nearest_index(pal, 0, 9, 0, 0), 0);
  EXPECT_EQ(color_nearest_index(nullptr, 4, 9, 0, 0), 0);
}

TEST_F(PaletteExtract, CountsRoundToNearest) {
  make_image("src", 4, 4, [](int x, int y, int c) { return c == 3 ? 255 : (x * 4 + y) * 10 + c; });
  // A half rounds up: 7.5 becomes 8.
  cmd_image_palette_extraction("pal", "src", 0, 7.5);
  EXPECT_EQ(array_find_or_error("pal")->width, 8);
  cmd_image_palette_extraction("pal", "src", 0, 4096.4);
  EXPECT_EQ(array_find_or_error("pal")->width, 16);  // only 16 pixels to sample
  cmd_image_palette_extraction("pal", "src", 0, 2);
  EXPECT_EQ(array_find_or_error("pal")->width, 2);
}

TEST_F(PaletteExtractDeath, UnsupportedCounts) {
  make_image("src", 2, 2, [](int, int, int) { return 1.0; });
  const std::string msg = orvtest::exact(kImageMsgPaletteUnsupportedCount);
  // Rounding comes before the range check: 1.4 becomes 1, 4096.6 becomes 4097 and 65536.6 becomes
  // 65537. 32767 sits one below the accepted grid size 32768.
  for (double n : {1.4, 4096.6, 0.0, -8.0, 32767.0, 65536.6, 1e300, kNull, kInf}) {
    // Each call runs in a child process, so its exit leaves this process and its arrays intact for
    // the next count.
    EXPECT_EXIT(cmd_image_palette_extraction("pal", "src", 0, n), ::testing::ExitedWithCode(1), msg) << n;
  }
  // The count is valid here, so the missing source is what ends the run.
  EXPECT_EXIT(cmd_image_palette_extraction("pal", "nosuch", 0, 8), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(PaletteExtract, FourColoursGiveFourEntries) {
  const double colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  make_image("src", 2, 2, [&](int x, int y, int c) { return c == 3 ? 255 : colours[y * 2 + x][c]; });
  cmd_image_palette_extraction("pal", "src", 0, 8);
  const ArrayDesc* p = array_find_or_error("pal");
  ASSERT_EQ(p->width, 4);
  EXPECT_EQ(p->height, 1);
  EXPECT_EQ(p->used_count, 16);
  EXPECT_EQ(p->image.pixelMode, 1);
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px("pal", i, 0, c), colours[i][c]);
    EXPECT_EQ(px("pal", i, 0, 3), 255);
  }
}

TEST_F(PaletteExtract, HundredSquareSamplesEveryThirdPixel) {
  // Pixel p has red = p; samples are 0, 3, ..., 9999: 3334 of them. With N = 3334 every
  // sample is its own centre, so the palette lists exactly the sampled pixels in order.
  make_image("src", 100, 100, [](int x, int y, int c) { return c == 0 ? y * 100 + x : c == 3 ? 1 : 0; }, 65535);
  // At most 4096 of the 10000 pixels are sampled; 10000 / 4096 is about 2.44, so the step has to
  // be 3. The 4000 colours asked for then shrink to the 3334 samples.
  cmd_image_palette_extraction("pal", "src", 0, 4000);
  const ArrayDesc* p = array_find_or_error("pal");
  ASSERT_EQ(p->width, 3334);
  for (int i = 0; i < 3334; ++i) ASSERT_EQ(px("pal", i, 0, 0), 3.0 * i) << i;
  EXPECT_EQ(p->image.valueMax, 65535);
  EXPECT_EQ(p->image.pixelMode, 2);
  EXPECT_EQ(px("pal", 0, 0, 3), 65535);
}

TEST_F(PaletteExtract, KmeansSixRoundsAndTies) {
  // Samples 0, 1, 9, 10 on red, N = 2: initial centres samples 0 and 2 (0 and 9).
  const PaletteColor samples[] = {{0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {10, 0, 0}};
  PaletteColor centres[2];
  ASSERT_EQ(kmeans_palette_from_samples(samples, 4, 2, centres), 2);
  // 0 and 1 join the first centre, 9 and 10 the second; the means 0.5 and 9.5 no longer move in
  // later rounds.
  EXPECT_DOUBLE_EQ(centres[0].r, 0.5);
  EXPECT_DOUBLE_EQ(centres[1].r, 9.5);
  // A sample at equal distance from two centres joins the lower index.
  const PaletteColor tie[] = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  // centres still holds 0.5 and 9.5 from the call above. Starting from those, 5 would tie at 4.5,
  // join the lower centre and end in 2.5 and 10, so the results below also show that old contents
  // are ignored.
  ASSERT_EQ(kmeans_palette_from_samples(tie, 3, 2, centres), 2);  // centres 0 and 5 first
  // Round 1: 0 -> c0, 5 -> c1, 10 -> c1 => c1 = 7.5; round 2: 5 is 5 from c0 and 2.5 from c1.
  EXPECT_DOUBLE_EQ(centres[0].r, 0.0);
  EXPECT_DOUBLE_EQ(centres[1].r, 7.5);
  const PaletteColor even[] = {{0, 0, 0}, {4, 0, 0}};
  PaletteColor three[3];
  // The return value, not the N asked for, is the number of centres: two samples cannot give
  // three.
  EXPECT_EQ(kmeans_palette_from_samples(even, 2, 3, three), 2);
}

TEST_F(PaletteExtract, GridOrder) {
  make_image("src", 1, 1, [](int, int, int) { return 0.0; }, 255);
  // 32768 is 32 x 32 x 32, a fixed grid that does not depend on the single source pixel. Entry r *
  // 1024 + g * 32 + b holds each level as valueMax * level / 31.
  cmd_image_palette_extraction("g", "src", 0, 32768);
  const ArrayDesc* g = array_find_or_error("g");
  ASSERT_EQ(g->width, 32768);
  EXPECT_EQ(g->height, 1);
  const double v = 255;
  EXPECT_DOUBLE_EQ(px("g", 0, 0, 2), 0);
  EXPECT_DOUBLE_EQ(px("g", 1, 0, 2), v * (1 / 31.0));
  EXPECT_DOUBLE_EQ(px("g", 2, 0, 2), v * (2 / 31.0));
  EXPECT_DOUBLE_EQ(px("g", 32, 0, 1), v * (1 / 31.0));
  EXPECT_DOUBLE_EQ(px("g", 32, 0, 2), 0);
  EXPECT_DOUBLE_EQ(px("g", 1024, 0, 0), v * (1 / 31.0));
  EXPECT_DOUBLE_EQ(px("g", 32767, 0, 0), v);
  EXPECT_DOUBLE_EQ(px("g", 32767, 0, 3), v);
  cmd_image_palette_extraction("g", "src", 0, 65536);
  ASSERT_EQ(array_find_or_error("g")->width, 65536);
  // 65536 entries give green 64 levels, so its divisor is 63 and one red step is 64 * 32 = 2048
  // entries.
  EXPECT_DOUBLE_EQ(px("g", 32, 0, 1), v * (1 / 63.0));
  EXPECT_DOUBLE_EQ(px("g", 2048, 0, 0), v * (1 / 31.0));
}

TEST_F(PaletteExtract, ValueMaxZeroGives255AndToSourceReplacesSource) {
  make_image("src", 2, 1, [](int x, int, int c) { return c == 3 ? 0 : x * 100.0; }, 0.0);
  // The 1 sends the palette back into "src"; the destination name is then not created.
  cmd_image_palette_extraction("unused", "src", 1, 2);
  const ArrayDesc* s = array_find_or_error("src");
  EXPECT_EQ(array_find("unused"), nullptr);
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->image.valueMax, 255);
  // make_image set mode 0 for a valueMax of 0, so the 1 comes from the command.
  EXPECT_EQ(s->image.pixelMode, 1);
  EXPECT_EQ(px("src", 1, 0, 0), 100);
  EXPECT_EQ(px("src", 1, 0, 3), 255);  // alpha is valueMax, whatever the source's alpha
}

TEST_F(PaletteExtract, SourceWithoutPixelsGivesOneBlackEntry) {
  imgtest::ensure_frame();
  cmd_dim("plain", 20);
  cmd_image_palette_extraction("pal", "plain", 0, 8);
  const ArrayDesc* p = array_find_or_error("pal");
  EXPECT_EQ(p->width, 1);
  // No pixels means one black entry despite the 8 asked for, with alpha at the 255 fallback.
  EXPECT_EQ(imgtest::values("pal"), (std::vector<double>{0, 0, 0, 255}));
}

TEST_F(PaletteExtractDeath, TooFewElementsIsRefused) {
  make_image("src", 4, 4, [](int, int, int) { return 1.0; });
  // 4 x 4 pixels need 64 elements; 60 is one pixel short.
  array_find_or_error("src")->used_count = 60;
  EXPECT_EXIT(cmd_image_palette_extraction("pal", "src", 0, 8), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  array_find_or_error("src")->used_count = 0;
  // 5 x 4 pixels need 80 elements, while make_image dimensioned 64.
  array_find_or_error("src")->width = 5;  // claims more pixels than the storage holds
  EXPECT_EXIT(cmd_image_palette_extraction("pal", "src", 0, 8), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
}

}  // namespace
