// pelvox's four image operations in its order, on pictures of both orientations: palette
// extraction from an 8 x 1 palette picture, LONG 80 BILINEAR in place, RECT 0,0,80,50 in
// place, colour reduction "なし" in place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "imageproc_testing.h"
#include "runtime/imageproc/color_reduction.h"
#include "runtime/imageproc/crop.h"
#include "runtime/imageproc/palette_extract.h"
#include "runtime/imageproc/resize.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;

using PelvoxSequence = orvtest::RuntimeTest;

TEST_F(PelvoxSequence, EveryPixelEndsAsOneOfThePaletteColours) {
  const double kNull = std::numeric_limits<double>::quiet_NaN();
  // The MZ-700 palette picture: black, blue, red, magenta, green, cyan, yellow, white.
  make_image("colorCanvas", 8, 1, [](int x, int, int c) {
    if (c == 3) return 255.0;
    const int bit = c == 0 ? 2 : c == 1 ? 4 : 1;
    return (x & bit) ? 255.0 : 0.0;
  });
  const struct {
    int w, h, out_h;
  } sizes[] = {{640, 480, 50}, {480, 640, 50}, {1000, 333, 27}};
  for (const auto& s : sizes) {
    make_image("canvas", s.w, s.h, [](int x, int y, int c) {
      return c == 3 ? 255.0 : std::fmod(x * (1.3 + c) + y * (0.7 + 0.4 * c), 256.0);
    });
    cmd_image_palette_extraction("pal", "colorCanvas", 0, 8);
    ASSERT_EQ(array_find_or_error("pal")->width, 8);
    cmd_image_resize("canvas", "canvas", 1, "長辺", 80, kNull, "BILINEAR");
    cmd_image_crop("canvas", "canvas", 1, "RECT", 4, 0, 0, 80, 50, 0);
    cmd_filter_color_reduction("canvas", "canvas", 1, "pal", "なし");
    const ArrayDesc* a = array_find_or_error("canvas");
    EXPECT_EQ(a->width, s.w >= s.h ? 80 : 60) << s.w;
    EXPECT_EQ(a->height, s.out_h) << s.w;
    std::set<std::tuple<double, double, double>> seen;
    for (int y = 0; y < a->height; ++y)
      for (int x = 0; x < a->width; ++x) {
        const double r = imgtest::px("canvas", x, y, 0), g = imgtest::px("canvas", x, y, 1),
                     b = imgtest::px("canvas", x, y, 2);
        ASSERT_TRUE((r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255));
        ASSERT_EQ(imgtest::px("canvas", x, y, 3), 255.0);
        seen.insert({r, g, b});
      }
    EXPECT_GE(seen.size(), 4u) << s.w;  // a varied picture uses several of the colours
  }
}

}  // namespace
