// Threshold, greyscale, emboss, blur and sharpening in their plain and region forms: the
// edge cases of each, the target rules (in place by descriptor, carried pixel mode), and
// the blur against OpenCV's GaussianBlur.
#include "runtime/imageproc/filter_basic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/filter_region.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

const double kNull = std::numeric_limits<double>::quiet_NaN();

using FilterBasic = orvtest::RuntimeWorkDirTest;
using FilterBasicDeath = orvtest::RuntimeWorkDirTest;

double pattern(int x, int y, int c) { return c == 3 ? 200 + x : (x * 37 + y * 53 + c * 71) % 256; }

TEST_F(FilterBasic, ThresholdPerChannelAndLuminance) {
  make_image("img", 3, 1, [](int x, int, int c) {
    if (c == 3) return 9.0;
    const double r[] = {127, 128, 255};
    return c == 0 ? r[x] : 0.0;
  });
  filter_threshold("out", "img", 0, 1, 128, 1, 1, 0, 10, 20, 255, 30, 40);
  EXPECT_EQ(px("out", 0, 0, 0), 0);
  EXPECT_EQ(px("out", 1, 0, 0), 255);
  EXPECT_EQ(px("out", 2, 0, 0), 255);
  EXPECT_EQ(px("out", 0, 0, 1), 10);  // G 0 < 1: low
  EXPECT_EQ(px("out", 0, 0, 2), 20);
  EXPECT_EQ(px("out", 0, 0, 3), 9);
  // Flag clear: the luminance of (128, 0, 0) is 38.3.
  filter_threshold("out", "img", 0, 0, 38, 39, kNull, 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(px("out", 1, 0, 0), 1);
  EXPECT_EQ(px("out", 1, 0, 1), 0);
  EXPECT_EQ(px("out", 1, 0, 2), 0);  // a NULL threshold takes the low value
  EXPECT_EQ(px("img", 1, 0, 0), 128);  // the source is untouched
}

TEST_F(FilterBasic, ThresholdRegionDrawsOnlyForPartialWeights) {
  make_image("img", 20, 20, pattern);
  const uint32_t saved = feather_random15_state();
  feather_random15_set_state(1);
  filter_threshold_region("img", "img", 1, 1, 128, 128, 128, 0, 0, 0, 255, 255, 255, 10, 10,
                          6, 6, 0, 0);
  EXPECT_EQ(feather_random15_state(), 1u);  // feather 0: no draw
  int partial = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const double w = filter_region_weight(x, y, 10, 10, 6, 6, 0, 0);
      const double expect = w >= 1 ? (pattern(x, y, 0) >= 128 ? 255 : 0) : pattern(x, y, 0);
      EXPECT_EQ(px("img", x, y, 0), expect);
      EXPECT_EQ(px("img", x, y, 3), pattern(x, y, 3));
      const double wf = filter_region_weight(x, y, 10, 10, 6, 6, 3, 0);
      if (wf > 0 && wf < 1) ++partial;
    }
  // With a feather: one draw per partial pixel, in scan order.
  make_image("img", 20, 20, pattern);
  feather_random15_set_state(1);
  filter_threshold_region("out", "img", 0, 1, 128, 128, 128, 0, 0, 0, 255, 255, 255, 10, 10,
                          6, 6, 3, 0);
  feather_random15_set_state(1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const double w = filter_region_weight(x, y, 10, 10, 6, 6, 3, 0);
      bool write = w >= 1;
      if (w > 0 && w < 1) write = w > feather_random15() / 32767.0;
      const double expect = write ? (pattern(x, y, 1) >= 128 ? 255 : 0) : pattern(x, y, 1);
      EXPECT_EQ(px("out", x, y, 1), expect) << x << "," << y;
    }
  EXPECT_GT(partial, 0);
  feather_random15_set_state(saved);
}

TEST_F(FilterBasic, GrayscalePlainAndRegion) {
  make_image("img", 4, 3, pattern);
  filter_grayscale("out", "img", 0, 0.299, 0.587, 0.114, 0.5, 1, 1, 2, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool in = y == 1 && (x == 1 || x == 2);
      const double g = 0.299 * pattern(x, y, 0) + 0.587 * pattern(x, y, 1) + 0.114 * pattern(x, y, 2);
      for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(px("out", x, y, c), in ? g : pattern(x, y, c));
      EXPECT_DOUBLE_EQ(px("out", x, y, 3), in ? pattern(x, y, 3) * 0.5 : pattern(x, y, 3));
    }
  // Weights above 1 go beyond valueMax; radius 0 leaves the picture as it was.
  filter_grayscale("out", "img", 0, 1, 1, 1, 1, -1, -1, -1, -1);
  EXPECT_EQ(px("out", 3, 2, 0), pattern(3, 2, 0) + pattern(3, 2, 1) + pattern(3, 2, 2));
  filter_grayscale_region("out", "img", 0, 1, 1, 1, 0, 1, 1, 0, 5, 0, 1);
  EXPECT_EQ(values("out"), values("img"));
  filter_grayscale_region("out", "img", 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0);
  EXPECT_EQ(px("out", 1, 1, 1), pattern(1, 1, 0));
  EXPECT_EQ(px("out", 1, 1, 3), 0);
  EXPECT_EQ(px("out", 0, 0, 1), pattern(0, 0, 1));
}

TEST_F(FilterBasic, EmbossNeighbourAndMidGrey) {
  make_image("img", 5, 4, pattern);
  filter_emboss("out", "img", 0, 0, 1, 100, -1, -1, -1, -1);
  auto luma = [](int x, int y) {
    return 0.299 * pattern(x, y, 0) + 0.587 * pattern(x, y, 1) + 0.114 * pattern(x, y, 2);
  };
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(px("out", 4, y, 0), 127.5);  // right-most column: the neighbour is the pixel
    for (int x = 0; x < 4; ++x) {
      double v = luma(x, y) - luma(x + 1, y) + 127.5;
      v = std::fmin(255, std::fmax(0, v));
      EXPECT_DOUBLE_EQ(px("out", x, y, 1), v);
      EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
    }
  }
  // 45 degrees: (x + n, y + n); NULL distance counts as 1, a huge one as the larger side.
  filter_emboss("out", "img", 0, 45, kNull, 50, -1, -1, -1, -1);
  EXPECT_DOUBLE_EQ(px("out", 1, 1, 0), std::fmin(255, std::fmax(0, (luma(1, 1) - luma(2, 2)) * 0.5 + 127.5)));
  filter_emboss("a", "img", 0, 90, 1e300, 100, -1, -1, -1, -1);
  filter_emboss("b", "img", 0, 90, 5, 100, -1, -1, -1, -1);
  EXPECT_EQ(values("a"), values("b"));
  // A 16-bit picture: mid-grey is half its valueMax.
  make_image("deep", 2, 1, [](int, int, int) { return 1000.0; }, 65535);
  filter_emboss_region("deep", "deep", 1, 0, 1, 100, 1, 0, 5, 5, 0, 0);
  EXPECT_EQ(px("deep", 1, 0, 0), 32767.5);
  EXPECT_EQ(px("deep", 0, 0, 0), 32767.5);
}

// The blur of the plain form with a three-tap kernel, computed directly.
double blur3(int x, int y, int c, int w, int h) {
  const double e = std::exp(-1.0 / 0.5);
  const double k[3] = {e / (1 + 2 * e), 1 / (1 + 2 * e), e / (1 + 2 * e)};
  auto cl = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  double s = 0;
  for (int i = -1; i <= 1; ++i) {
    double row = 0;
    for (int j = -1; j <= 1; ++j) row += k[j + 1] * pattern(cl(x + j, w), cl(y + i, h), c);
    s += k[i + 1] * row;
  }
  return s;
}

TEST_F(FilterBasic, BlurHalfRadiusUsesThreeTapsAndRectangleKeepsOutside) {
  make_image("img", 6, 5, pattern);
  filter_blur("out", "img", 0, 0.5, -1, -1, -1, -1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(px("out", x, y, c), blur3(x, y, c, 6, 5), 1e-9);
      EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
    }
  filter_blur("out", "img", 0, 2, 1, 1, 3, 2);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      if (!in) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", x, y, c), pattern(x, y, c));
      }
    }
  EXPECT_NE(px("out", 2, 1, 0), pattern(2, 1, 0));
  // NULL radius counts as 1.
  filter_blur("a", "img", 0, kNull, -1, -1, -1, -1);
  filter_blur("b", "img", 0, 1, -1, -1, -1, -1);
  EXPECT_EQ(values("a"), values("b"));
  // A radius far wider than the picture: every tap beyond an edge is the edge pixel.
  filter_blur("wide", "img", 0, 1e5, -1, -1, -1, -1);
  EXPECT_TRUE(std::isfinite(px("wide", 3, 3, 0)));
}

TEST_F(FilterBasic, RegionFormsBlendByWeight) {
  make_image("img", 9, 9, pattern);
  filter_blur("full", "img", 0, 2, -1, -1, -1, -1);
  filter_blur_region("out", "img", 0, 2, 4, 4, 4, 4, -50, 0);
  filter_sharp("sfull", "img", 0, 80, 2, -1, -1, -1, -1);
  filter_sharp_region("sout", "img", 0, 80, 2, 4, 4, 4, 4, -50, 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const double w = filter_region_weight(x, y, 4, 4, 4, 4, -50, 0);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px("out", x, y, c), filter_blend(pattern(x, y, c), px("full", x, y, c), w), 1e-9);
        EXPECT_NEAR(px("sout", x, y, c), filter_blend(pattern(x, y, c), px("sfull", x, y, c), 1 - w), 1e-9);
      }
      EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
    }
  // The region radius is limited to 1..30 (blur) and 1..5 (sharpening).
  filter_blur_region("a", "img", 0, 500, 4, 4, 40, 40, 0, 0);
  filter_blur_region("b", "img", 0, 30, 4, 4, 40, 40, 0, 0);
  EXPECT_EQ(values("a"), values("b"));
  filter_sharp_region("a", "img", 0, 50, 9, 4, 4, 40, 40, 0, 0);
  filter_sharp_region("b", "img", 0, 50, 5, 4, 4, 40, 40, 0, 0);
  EXPECT_EQ(values("a"), values("b"));
}

TEST_F(FilterBasic, TargetRules) {
  // Flag 0 with one array under both names still works in place: the pixels are read first.
  make_image("img", 6, 5, pattern);
  filter_blur("full", "img", 0, 1, -1, -1, -1, -1);
  filter_blur("img", "img", 0, 1, -1, -1, -1, -1);
  EXPECT_EQ(values("img"), values("full"));
  // "@img" beside "img": whichever array "@img" resolves to gets the result, and the source
  // is never emptied first.
  make_image("img", 6, 5, pattern);
  filter_emboss("@img", "img", 0, 0, 1, 100, -1, -1, -1, -1);
  EXPECT_EQ(px("@img", 5, 0, 0), 127.5);
  EXPECT_EQ(array_find_or_error("@img")->width, 6);
  if (array_find("@img") != array_find("img")) {
    EXPECT_EQ(px("img", 5, 0, 0), pattern(5, 0, 0));
  }
  // In place, another holder of the storage keeps the old pixels.
  make_image("img", 6, 5, pattern);
  img_copy_array("keep", "img");
  filter_threshold("img", "img", 1, 1, 128, 128, 128, 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(px("keep", 1, 1, 0), pattern(1, 1, 0));
  EXPECT_LE(px("img", 1, 1, 0), 1);
  // Region forms into another array carry the pixel mode and valueMax (a 16-bit picture
  // stays 16-bit); resolution, width and height come along, FFT fields are zeroed.
  ArrayDesc* deep = make_image("deep", 4, 4, [](int x, int, int) { return 4000.0 * x; }, 65535);
  deep->fft.isSpectrum = 1;
  deep->image.resolutionX = 300;
  using RegionCall = void (*)(const char*, const char*);
  const RegionCall calls[] = {
      [](const char* d, const char* s) { filter_blur_region(d, s, 0, 1, 1, 1, 2, 2, 0, 0); },
      [](const char* d, const char* s) { filter_sharp_region(d, s, 0, 50, 1, 1, 1, 2, 2, 0, 0); },
      [](const char* d, const char* s) { filter_emboss_region(d, s, 0, 0, 1, 100, 1, 1, 2, 2, 0, 0); },
      [](const char* d, const char* s) {
        filter_threshold_region(d, s, 0, 1, 1, 1, 1, 0, 0, 0, 9, 9, 9, 1, 1, 2, 2, 0, 0);
      },
      [](const char* d, const char* s) { filter_grayscale_region(d, s, 0, 1, 0, 0, 1, 1, 1, 2, 2, 0, 0); },
  };
  for (RegionCall call : calls) {
    call("dst", "deep");
    const ArrayDesc* dst = array_find_or_error("dst");
    EXPECT_EQ(dst->image.valueMax, 65535);
    EXPECT_EQ(dst->image.pixelMode, deep->image.pixelMode);
    EXPECT_EQ(dst->width, 4);
    EXPECT_EQ(dst->height, 4);
    EXPECT_EQ(dst->used_count, 64);
    EXPECT_EQ(dst->fft.isSpectrum, 0);
  }
}

TEST_F(FilterBasicDeath, FatalTexts) {
  make_image("img", 4, 4, pattern);
  cmd_dim("plain", 10);
  const std::string not_pixels = orvtest::exact(kFilterMsgNotPixelArray);
  EXPECT_EXIT(filter_blur("o", "plain", 0, 1, -1, -1, -1, -1), ::testing::ExitedWithCode(1), not_pixels);
  EXPECT_EXIT(filter_threshold("o", "plain", 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1), ::testing::ExitedWithCode(1), not_pixels);
  EXPECT_EXIT(filter_sharp("o", "nosuch", 0, 1, 1, -1, -1, -1, -1), ::testing::ExitedWithCode(1), "Array not found");
  const std::string radius = orvtest::exact(kFilterMsgSharpRadius);
  for (double r : {std::numeric_limits<double>::infinity(), kNull, 1073741824.0, 1e300}) {
    EXPECT_EXIT(filter_sharp("o", "img", 0, 100, r, -1, -1, -1, -1), ::testing::ExitedWithCode(1), radius) << r;
  }
  // A plain blur radius with no upper bound reaches the allocator's memory error with its
  // size in 64 bits, not an overflow (a memory limit is set, so the allocator answers).
  const char* memory = "[Mm]emory allocation.*requested=[0-9]{18,}";
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(256);
        filter_blur("o", "img", 0, std::numeric_limits<double>::infinity(), -1, -1, -1, -1);
      },
      ::testing::ExitedWithCode(1), memory);
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(256);
        filter_blur("o", "img", 0, 1e18, -1, -1, -1, -1);
      },
      ::testing::ExitedWithCode(1), memory);
}

TEST_F(FilterBasic, BlurAndSharpenMatchOpenCv) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy cv2"), "python3-numpy, python3-opencv");
  const int w = 37, h = 23;
  imgtest::UnitRandom rnd(7);
  std::vector<double> src(static_cast<size_t>(w) * h * 4);
  for (double& v : src) v = std::floor(rnd.next() * 256);
  make_image("img", w, h, [&](int x, int y, int c) { return src[(static_cast<size_t>(y) * w + x) * 4 + c]; });
  for (int radius : {1, 3, 10}) {
    const std::string script =
        "import numpy as np, cv2\n"
        "a = np.fromfile('in.f64', dtype=np.float64).reshape(" + std::to_string(h) + ", " +
        std::to_string(w) + ", 4)\n"
        "r = " + std::to_string(radius) + "\n"
        "b = cv2.GaussianBlur(a, (2*r+1, 2*r+1), sigmaX=r/2, borderType=cv2.BORDER_REPLICATE)\n"
        "b.astype(np.float64).tofile('out.f64')\n";
    const std::vector<double> peer = imgtest::run_python_peer(script, src);
    ASSERT_EQ(peer.size(), src.size());
    filter_blur("blur", "img", 0, radius, -1, -1, -1, -1);
    filter_sharp("sharp", "img", 0, 70, radius, -1, -1, -1, -1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * w + x) * 4 + c;
          ASSERT_NEAR(px("blur", x, y, c), peer[i], 1e-9) << radius << " " << x << "," << y;
          ASSERT_NEAR(px("sharp", x, y, c), src[i] + (src[i] - peer[i]) * 70 / 100, 1e-9);
        }
  }
}

}  // namespace
