// IMAGE crop: the rectangle modes with their clipping, the silent ends, the masks of CIRCLE
// and ELLIPSE, copy-through of ordinary arrays and the fatal non-finite numbers.
#include "runtime/imageproc/crop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imageproc_testing.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;

// NULL marks a number the caller did not give. Crop accepts it silently, while an infinity is
// fatal.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Pixel identity: R = x, G = y, B = 7, A = 255.
double coords(int x, int y, int c) { return c == 0 ? x : c == 1 ? y : c == 2 ? 7 : 255; }

using Crop = orvtest::RuntimeTest;
using CropDeath = orvtest::RuntimeTest;

TEST_F(Crop, RectangleModes) {
  // RECT takes two corners, the percent mode the margins cut from left, top, right and bottom, and
  // SIZE a corner with width and height. Edges lose their fraction, so 10.7 to 20.2 becomes 10 to
  // 20. Clipping turns SIZE 18, 8, 5, 5 on 20 x 10 into 2 x 2. ASPECT 16:9 on 1000 x 1000 needs
  // 562.5 rows and takes 563, starting at row 218.
  const struct {
    const char* mode;
    int count;
    double a, b, c, d;
    int w, h;
    int x1, y1, W, H;
  } cases[] = {
      {"RECT", 4, 0, 0, 80, 50, 80, 60, 0, 0, 80, 50},
      {"RECT", 4, 0, 0, 80, 50, 60, 80, 0, 0, 60, 50},
      {"rect", 4, 10.7, 0, 20.2, 5, 40, 10, 10, 0, 10, 5},
      {"RECT", 4, 5, 2, 500, 9, 40, 10, 5, 2, 35, 7},
      {"RECT", 4, -5, -5, 3, 3, 40, 10, 0, 0, 3, 3},
      {"割合", 4, 25, 25, 25, 25, 100, 100, 25, 25, 50, 50},
      {"%", 4, 10, 0, 0, 50, 20, 10, 2, 0, 18, 5},
      {"サイズ", 4, 3, 4, 5, 2, 20, 10, 3, 4, 5, 2},
      {"SIZE", 4, 18, 8, 5, 5, 20, 10, 18, 8, 2, 2},
      {"中央", 2, 100, 100, 0, 0, 50, 50, 0, 0, 50, 50},
      {"CENTER", 2, 10, 4, 0, 0, 20, 10, 5, 3, 10, 4},
      {"比率", 2, 16, 9, 0, 0, 1920, 1080, 0, 0, 1920, 1080},
      {"ASPECT", 2, 16, 9, 0, 0, 1000, 1000, 0, 218, 1000, 563},
      {"ASPECT", 2, 1, 1, 0, 0, 30, 10, 10, 0, 10, 10},
  };
  for (const auto& c : cases) {
    CropRect r{};
    // The rectangle is only meaningful after a true return, so a failure stops the test here.
    ASSERT_TRUE(crop_compute_rect(parse_crop_mode(c.mode), c.count, c.a, c.b, c.c, c.d, c.w, c.h, &r))
        << c.mode << " " << c.a;
    EXPECT_EQ(r.x1, c.x1) << c.mode << " " << c.a;
    EXPECT_EQ(r.y1, c.y1) << c.mode << " " << c.a;
    // The right and bottom edges are exclusive, which makes the plain difference the size.
    EXPECT_EQ(r.x2 - r.x1, c.W) << c.mode << " " << c.a;
    EXPECT_EQ(r.y2 - r.y1, c.H) << c.mode << " " << c.a;
  }
}

TEST_F(Crop, SilentRectangles) {
  // These give false instead of an error: a wrong count of numbers, reversed edges, a NULL, a zero
  // or negative size, a rectangle that starts beyond the 20 columns, and margins of 60 and 50
  // percent that together exceed the picture.
  const struct {
    int mode, count;
    double a, b, c, d;
  } cases[] = {
      {kCropRect, 3, 0, 0, 10, 10},       {kCropRect, 4, 50, 0, 10, 10},
      {kCropRect, 4, 0, 0, kNull, 10},    {kCropRect, 4, 0, 0, 0, 10},
      {kCropSize, 4, 0, 0, 0, 10},        {kCropSize, 4, 0, 0, -3, 10},
      {kCropCenter, 2, 0, 10, 0, 0},      {kCropCenter, 4, 10, 10, 0, 0},
      {kCropAspect, 2, 16, 0, 0, 0},      {kCropAspect, 2, kNull, 9, 0, 0},
      {kCropRect, 4, 30, 0, 40, 5},       {kCropPercent, 4, 60, 0, 50, 0},
  };
  for (const auto& c : cases) {
    CropRect r{};
    EXPECT_FALSE(crop_compute_rect(c.mode, c.count, c.a, c.b, c.c, c.d, 20, 10, &r))
        << c.mode << " " << c.count << " " << c.a;
  }
}

TEST_F(Crop, PelvoxCallInPlaceKeepsTopLeft) {
  make_image("canvas", 80, 60, coords);
  array_find_or_error("canvas")->image.valueMax = 0;  // carried as it is, not the 255 fallback
  // Source and destination are one array here, so the pixels must be cut without first emptying
  // the destination.
  cmd_image_crop("canvas", "canvas", 1, "RECT", 4, 0, 0, 80, 50, 0);
  const ArrayDesc* a = array_find_or_error("canvas");
  EXPECT_EQ(a->width, 80);
  EXPECT_EQ(a->height, 50);
  // The used count shrinks with the picture, from 80 * 60 * 4 = 19200 to 16000 elements.
  EXPECT_EQ(a->used_count, 80 * 50 * 4);
  EXPECT_EQ(a->image.valueMax, 0.0);
  EXPECT_EQ(px("canvas", 79, 49, 0), 79);
  EXPECT_EQ(px("canvas", 79, 49, 1), 49);
}

TEST_F(Crop, CutsTheRightPixels) {
  make_image("src", 40, 10, coords);
  // Columns 10 to 19 and rows 2 to 4 remain. The last output pixel (9,2) is therefore source pixel
  // (19,4), as the red and green checks show.
  cmd_image_crop("dst", "src", 0, "RECT", 4, 10.7, 2, 20.2, 5, kNull);
  EXPECT_EQ(array_find_or_error("dst")->width, 10);
  EXPECT_EQ(array_find_or_error("dst")->height, 3);
  EXPECT_EQ(px("dst", 0, 0, 0), 10);
  EXPECT_EQ(px("dst", 9, 2, 0), 19);
  EXPECT_EQ(px("dst", 9, 2, 1), 4);
  EXPECT_EQ(array_find_or_error("src")->width, 40);
}

TEST_F(Crop, SilentEndsEmptyTheDestination) {
  // Unknown, empty and null modes end quietly, and so does a count that does not fit the mode:
  // CIRCLE is used with 3 or 4 numbers in this file, ELLIPSE with 4 or 5.
  const struct {
    const char* mode;
    int count;
  } cases[] = {{"RECT", 3}, {"SQUARE", 4}, {"", 4}, {nullptr, 4}, {"CIRCLE", 5}, {"ELLIPSE", 3}};
  for (const auto& c : cases) {
    make_image("src", 20, 10, coords);
    // The destination starts as a real picture on each round, so the checks prove that it was
    // emptied and not merely left alone.
    make_image("dst", 2, 2, coords);
    cmd_image_crop("dst", "src", 0, c.mode, c.count, 0, 0, 10, 10, 10);
    EXPECT_EQ(array_find_or_error("dst")->upper_index, -1) << (c.mode ? c.mode : "(null)");
    EXPECT_EQ(array_find_or_error("dst")->width, 0);
  }
}

TEST_F(Crop, OrdinaryArrayIsCopiedThrough) {
  imgtest::ensure_frame();
  cmd_dim("plain", 4);
  array_set_number_at("plain", 2, 5);
  // Without a width and height there is nothing to cut, so the rectangle is ignored and the whole
  // array goes across.
  cmd_image_crop("copy", "plain", 0, "RECT", 4, 0, 0, 1, 1, kNull);
  const ArrayDesc* copy = array_find_or_error("copy");
  EXPECT_EQ(copy->upper_index, 4);
  EXPECT_EQ(array_slot_number(copy, 2), 5);
  EXPECT_EQ(copy->store, array_find_or_error("plain")->store);  // shared storage
  cmd_image_crop("plain", "plain", 0, "RECT", 4, 0, 0, 1, 1, kNull);  // same name: nothing
  EXPECT_EQ(array_find_or_error("plain")->upper_index, 4);
}

TEST_F(Crop, CircleFeatherRamp) {
  // CIRCLE 50, 50, 50 on 100 x 60: radius 30 around (50, 30), feather 10.
  make_image("src", 100, 60, [](int, int, int c) { return c == 3 ? 200.0 : 9.0; });
  // The numbers are percentages: the centre is half of each side, and the radius is 50 percent of
  // the shorter side, 60, which gives 30.
  cmd_image_crop("hard", "src", 0, "CIRCLE", 3, 50, 50, 50, kNull, kNull);
  cmd_image_crop("soft", "src", 0, "円形", 4, 50, 50, 50, 10, kNull);
  EXPECT_EQ(array_find_or_error("soft")->width, 100);
  EXPECT_EQ(array_find_or_error("soft")->height, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) {
      // Distances are measured from the middle of a pixel, hence the 0.5 on both axes.
      const double t = std::hypot(x + 0.5 - 50, y + 0.5 - 30);
      EXPECT_EQ(px("hard", x, y, 3), t <= 30 ? 200.0 : 0.0);
      // The feather lies inside the radius: full alpha up to 20, none from 30. At a distance of 25
      // the factor is 0.5, so the source alpha of 200 becomes 100.
      const double ramp = t <= 20 ? 1.0 : (t >= 30 ? 0.0 : (30 - t) / 10);
      EXPECT_DOUBLE_EQ(px("soft", x, y, 3), 200.0 * ramp) << x << "," << y;
      // The mask acts on alpha alone; even pixels that are fully masked keep their colours.
      EXPECT_EQ(px("soft", x, y, 0), 9.0);
    }
  }
  // A negative feather counts as none.
  cmd_image_crop("neg", "src", 0, "CIRCLE", 4, 50, 50, 50, -4, kNull);
  EXPECT_EQ(imgtest::values("neg"), imgtest::values("hard"));
}

TEST_F(Crop, EllipseMask) {
  // With a value maximum of 1 the alpha must stay on that scale, as the mask multiplies what is
  // there instead of writing 255.
  make_image("src", 40, 20, [](int, int, int c) { return c == 3 ? 1.0 : 0.5; }, 1.0);
  cmd_image_crop("e", "src", 0, "楕円", 4, 50, 50, 50, 50, kNull);
  // rx = 20, ry = 10 around (20, 10): corners out, centre in, axis ends just inside.
  EXPECT_EQ(px("e", 0, 0, 3), 0.0);
  EXPECT_EQ(px("e", 20, 10, 3), 1.0);
  // The middle of this pixel is at (-0.975, -0.05) in units of the two radii. Its distance of
  // about 0.976 is just inside 1.
  EXPECT_EQ(px("e", 0, 9, 3), 1.0);
  cmd_image_crop("f", "src", 0, "ELLIPSE", 5, 50, 50, 50, 50, 3);
  // Feather 3 over a mean radius 15: g = 0.2; full inside t <= 0.8.
  EXPECT_EQ(px("f", 20, 10, 3), 1.0);
  // The feather is turned into units of the radius before use, so the same distance of 0.976 gives
  // (1 - 0.976) / 0.2, about 0.12.
  const double t = std::hypot((0.5 - 20) / 20, (9.5 - 10) / 10);
  EXPECT_DOUBLE_EQ(px("f", 0, 9, 3), (1 - t) / 0.2);
}

TEST_F(CropDeath, NonFiniteNumbersAreFatalEvenUnused) {
  make_image("src", 20, 10, coords);
  const std::string msg = orvtest::exact(kImageMsgNonFinite);
  // RECT uses four numbers and the infinity is in the fifth, so every number is checked whatever
  // the count says.
  EXPECT_EXIT(cmd_image_crop("d", "src", 0, "RECT", 4, 0, 0, 5, 5, kInf),
              ::testing::ExitedWithCode(1), msg);
  // An unknown mode alone would end quietly. The fatal message shows that the numbers are checked
  // before the mode.
  EXPECT_EXIT(cmd_image_crop("d", "src", 0, "NOSUCH", 4, -kInf, 0, 5, 5, kNull),
              ::testing::ExitedWithCode(1), msg);
  // An infinite computed edge (a + c overflows).
  EXPECT_EXIT(cmd_image_crop("d", "src", 0, "SIZE", 4, 1e308, 0, 1e308, 5, kNull),
              ::testing::ExitedWithCode(1), msg);
}

TEST_F(CropDeath, FrameMessages) {
  make_image("src", 2, 2, coords);
  // A negative side is an error in the description of the picture, unlike a zero size, which marks
  // an ordinary array.
  array_find_or_error("src")->height = -3;
  EXPECT_EXIT(cmd_image_crop("d", "src", 0, "RECT", 4, 0, 0, 1, 1, kNull),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgInvalidMeta));
  make_image("few", 2, 2, coords);
  // Four pixels need 16 elements. With 12 the dimensions are valid but the last pixel is not
  // there.
  array_find_or_error("few")->used_count = 12;
  EXPECT_EXIT(cmd_image_crop("d", "few", 0, "RECT", 4, 0, 0, 1, 1, kNull),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgBufferTooSmall));
}

}  // namespace
