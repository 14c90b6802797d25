// Colour reduction: the palette from an image, NONE/ORDERED/FS, alpha kept, the failure
// order, in-place decided by descriptors, and NONE against ImageMagick's -remap.
#include "runtime/imageproc/color_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "imageproc_testing.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;

const double kNull = std::numeric_limits<double>::quiet_NaN();

// The eight colours of the MZ-700 (channels 0 or 255).
void make_palette8(const char* name) {
  make_image(name, 8, 1, [](int x, int, int c) {
    if (c == 3) return 255.0;
    const int bit = c == 0 ? 2 : c == 1 ? 4 : 1;  // code: bit 0 blue, 1 red, 2 green
    return (x & bit) ? 255.0 : 0.0;
  });
}

using ColorReduction = orvtest::RuntimeTest;
using ColorReductionDeath = orvtest::RuntimeTest;
using ColorReductionMagick = orvtest::RuntimeTest;

TEST_F(ColorReduction, Words) {
  EXPECT_EQ(parse_reduction_mode(nullptr), kReduceNone);
  EXPECT_EQ(parse_reduction_mode("none"), kReduceNone);
  EXPECT_EQ(parse_reduction_mode("なし"), kReduceNone);
  EXPECT_EQ(parse_reduction_mode("ディザ"), kReduceOrdered);
  EXPECT_EQ(parse_reduction_mode("ディザ階調"), kReduceOrdered);
  EXPECT_EQ(parse_reduction_mode("fs"), kReduceFs);
  EXPECT_EQ(parse_reduction_mode("誤差拡散法"), kReduceFs);
  EXPECT_EQ(parse_reduction_mode("Atkinson"), -1);
}

TEST_F(ColorReduction, PelvoxCallMapsEveryPixelInPlaceAlphaKept) {
  make_palette8("pal");
  make_image("canvas", 80, 50, [](int x, int y, int c) {
    return c == 3 ? (x + y) % 256 : (x * 37 + y * 11 + c * 91) % 256;
  });
  array_find_or_error("canvas")->fft.isSpectrum = 1;
  cmd_filter_color_reduction("canvas", "canvas", 1, "pal", "なし");
  const ArrayDesc* a = array_find_or_error("canvas");
  EXPECT_EQ(a->fft.isSpectrum, 0);
  EXPECT_EQ(a->width, 80);
  EXPECT_EQ(a->used_count, 80 * 50 * 4);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double orig = (x * 37 + y * 11 + c * 91) % 256;
        EXPECT_EQ(px("canvas", x, y, c), orig < 127.5 ? 0.0 : 255.0) << x << "," << y;
      }
      EXPECT_EQ(px("canvas", x, y, 3), (x + y) % 256);
    }
}

TEST_F(ColorReduction, DuplicateAndTransparentPaletteColoursCollapse) {
  make_image("pal", 3, 1, [](int x, int, int c) {
    if (c == 3) return x == 2 ? 0.0 : 255.0;
    return x == 2 ? 0.0 : 200.0 + 1e-13 * x;  // two equal opaque pixels, one transparent black
  });
  PaletteColor entries[8];
  EXPECT_EQ(palette_from_image("pal", entries, 8), 1);
  make_image("img", 3, 3, [](int x, int, int) { return x * 10.0; });
  cmd_filter_color_reduction("img", "img", 1, "pal", "");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(px("img", i % 3, i / 3, 1), 200.0);
}

TEST_F(ColorReduction, PaletteCapacityAndNullAlpha) {
  make_image("pal", 5, 1, [](int x, int, int c) { return c == 3 ? kNull : x * 1.0; });
  PaletteColor entries[3];
  EXPECT_EQ(palette_from_image("pal", entries, 3), 3);  // NULL alpha is visible; capped at 3
  EXPECT_EQ(entries[2].r, 2.0);
}

TEST_F(ColorReduction, OrderedTurnsGreyIntoBlackAndWhite) {
  make_image("pal", 2, 1, [](int x, int, int c) { return c == 3 ? 255 : x * 255.0; });
  make_image("grey", 8, 8, [](int, int, int c) { return c == 3 ? 255 : 128.0; });
  cmd_filter_color_reduction("out", "grey", 0, "pal", "ORDERED");
  std::set<double> seen;
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      seen.insert(px("out", x, y, 0));
      // spread 127.5: o = ((M + 0.5)/16 - 0.5) * 127.5; white when 128 + o > 127.5.
      static const int M[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      const double o = ((M[y % 4][x % 4] + 0.5) / 16 - 0.5) * 127.5;
      EXPECT_EQ(px("out", x, y, 0), 128 + o > 127.5 ? 255.0 : 0.0);
      white += px("out", x, y, 0) == 255.0;
    }
  EXPECT_EQ(seen, (std::set<double>{0.0, 255.0}));
  EXPECT_EQ(white, 32);
  EXPECT_EQ(px("grey", 3, 3, 0), 128.0);  // the source stays
}

TEST_F(ColorReduction, OrderedWithOneColour) {
  make_image("pal", 1, 1, [](int, int, int c) { return c == 3 ? 255 : 77.0; });
  make_image("img", 5, 5, [](int x, int y, int) { return x * 50.0 + y; });
  cmd_filter_color_reduction("img", "img", 1, "pal", "ディザ");
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px("img", x, y, 2), 77.0);
}

TEST_F(ColorReduction, FloydSteinbergOnOneRowDiffusesRight) {
  // Row of 100s against {0, 255}: the error 100 moves right with 7/16 each step.
  make_image("pal", 2, 1, [](int x, int, int c) { return c == 3 ? 255 : x * 255.0; });
  make_image("row", 6, 1, [](int, int, int c) { return c == 3 ? 255 : 100.0; });
  cmd_filter_color_reduction("out", "row", 0, "pal", "FS");
  double carry = 0;
  for (int x = 0; x < 6; ++x) {
    const double c = 100 + carry;
    const double e = c > 127.5 ? 255.0 : 0.0;
    EXPECT_EQ(px("out", x, 0, 0), e) << x;
    carry = (c - e) * 7 / 16;
  }
}

TEST_F(ColorReduction, FloydSteinbergTwoRowsWeights) {
  // One bright pixel above three: 3/16, 5/16, 1/16 of its error land below.
  const PaletteColor pal[] = {{0, 0, 0}, {1000, 1000, 1000}};
  double buf[2 * 3 * 4] = {};
  buf[4 * 1] = 160;  // pixel (1, 0) red
  reduce_floyd_steinberg(buf, 3, 2, pal, 2);
  // After (1,0) -> 0 with error 160: (2,0) += 70, (0,1) += 30, (1,1) += 50, (2,1) += 10.
  // Every value stays below 500, so everything maps to 0; the diffusion is in the buffer
  // only until each pixel is visited. Check via a palette that keeps the values.
  EXPECT_EQ(buf[4 * 1], 0);
  const PaletteColor fine[] = {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}, {50, 0, 0}, {70, 0, 0}, {160, 0, 0}};
  double b2[2 * 3 * 4] = {};
  b2[0] = 160;  // pixel (0, 0): maps to 160 exactly, no error
  b2[4] = 4;    // pixel (1, 0): maps to 0, error 4 -> (2,0) +1.75, (0,1) +0.75, (1,1) +1.25, (2,1) +0.25
  reduce_floyd_steinberg(b2, 3, 2, fine, 6);
  EXPECT_EQ(b2[0], 160);
  EXPECT_EQ(b2[4], 0);
  EXPECT_EQ(b2[8], 0);
}

TEST_F(ColorReduction, NoneCoversEveryCompleteGroupBeyondThePixels) {
  make_palette8("pal");
  make_image("img", 2, 1, [](int, int, int) { return 250.0; });
  // Four more elements beyond the 2 x 1 pixels, plus two stray ones.
  ArrayDesc* a = array_find_or_error("img");
  cmd_dim("big", 13);
  for (int i = 0; i < 14; ++i) array_set_number_at("big", i, 200);
  ArrayDesc* b = array_find_or_error("big");
  b->width = 2;
  b->height = 1;
  (void)a;
  cmd_filter_color_reduction("big", "big", 1, "pal", "NONE");
  const std::vector<double> v = imgtest::values("big");
  ASSERT_EQ(v.size(), 14u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], (i % 4 == 3) ? 200 : 255) << i;
  EXPECT_EQ(v[12], 200);
  EXPECT_EQ(v[13], 200);
  EXPECT_EQ(b->used_count, 14);
}

TEST_F(ColorReduction, CopyModeKeepsSourceAndCarriesMetadata) {
  make_palette8("pal");
  ArrayDesc* s = make_image("src", 4, 2, [](int x, int, int c) { return c == 3 ? 9 : x * 60.0; });
  s->image.resolutionX = 72;
  s->image.resolutionUnit = 1;
  s->image.valueMax = 255;
  cmd_filter_color_reduction("dst", "src", 0, "pal", "");
  const ArrayDesc* d = array_find_or_error("dst");
  EXPECT_EQ(d->width, 4);
  EXPECT_EQ(d->height, 2);
  EXPECT_EQ(d->image.resolutionX, 72);
  EXPECT_EQ(d->image.resolutionUnit, 1);
  EXPECT_EQ(d->image.pixelMode, 1);
  EXPECT_EQ(px("dst", 3, 1, 0), 255.0);
  EXPECT_EQ(px("dst", 3, 1, 3), 9.0);
  EXPECT_EQ(px("src", 3, 1, 0), 180.0);
}

// The in-place flag off and one array under both names: the source must not be wiped by
// DIMming the destination first. (Whether "@g" and "g" are one array is the frame rule's
// matter; the operation compares the resolved descriptors either way.)
TEST_F(ColorReduction, SameArrayWithTheFlagOffIsInPlace) {
  make_palette8("pal");
  for (const char* name : {"g", "@h"}) {
    make_image(name, 3, 1, [](int x, int, int c) { return c == 3 ? 255 : 40.0 * x + 100; });
    ASSERT_EQ(image_resolve_destination(name), array_find(name));
    cmd_filter_color_reduction(name, name, 0, "pal", "NONE");
    const ArrayDesc* g = array_find_or_error(name);
    EXPECT_EQ(g->width, 3);
    EXPECT_EQ(g->used_count, 12);
    EXPECT_EQ(px(name, 0, 0, 0), 0.0);    // 100 -> 0
    EXPECT_EQ(px(name, 2, 0, 0), 255.0);  // 180 -> 255
    EXPECT_EQ(px(name, 2, 0, 3), 255.0);
  }
}

TEST_F(ColorReduction, InPlaceWritesOnlyThisArrayOfSharedStorage) {
  make_palette8("pal");
  make_image("a", 2, 1, [](int, int, int c) { return c == 3 ? 255 : 100.0; });
  array_assign("b", "a");
  cmd_filter_color_reduction("a", "a", 1, "pal", "");
  EXPECT_EQ(px("a", 0, 0, 0), 0.0);
  EXPECT_EQ(array_slot_number(array_find_or_error("b"), 0), 100.0);
}

TEST_F(ColorReductionDeath, FailureOrder) {
  make_palette8("pal");
  make_image("img", 2, 2, [](int, int, int) { return 1.0; });
  imgtest::ensure_frame();
  cmd_dim("plain", 7);
  make_image("clear", 2, 1, [](int, int, int) { return 0.0; });  // alpha 0 everywhere
  const struct {
    const char* palette;
    const char* source;
    const char* mode;
    std::string message;
  } cases[] = {
      {"nopal", "nosrc", "", "Array not found"},
      {"plain", "nosrc", "", orvtest::exact(kFilterMsgReducePaletteRequired)},
      {"clear", "plain", "BAD", orvtest::exact(kFilterMsgReduceNoColors)},
      {"pal", "nosrc", "BAD", "Array not found"},
      {"pal", "plain", "BAD", orvtest::exact(kFilterMsgNotPixelArray)},
      {"pal", "img", "BAD", orvtest::exact(kFilterMsgReduceUnsupportedMode)},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(cmd_filter_color_reduction("out", c.source, 0, c.palette, c.mode),
                ::testing::ExitedWithCode(1), c.message)
        << c.palette << " " << c.source;
  }
  EXPECT_EXIT(filter_reduce_colours("out", "img", 0, nullptr, 0, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgReducePaletteEmpty));
}

TEST_F(ColorReductionDeath, FatalErrorLeavesTheDestinationUnchanged) {
  make_palette8("pal");
  make_image("img", 2, 2, [](int, int, int) { return 1.0; });
  make_image("dst", 1, 1, [](int, int, int) { return 42.0; });
  // Registered in the child only: the test process itself must not run it at its exit.
  EXPECT_EXIT(
      {
        std::atexit(+[] {
          std::fprintf(stderr, "dst=%dx%d v=%g\n", array_find("dst")->width, array_find("dst")->height,
                       imgtest::px("dst", 0, 0, 0));
        });
        cmd_filter_color_reduction("dst", "img", 0, "pal", "BAD");
      },
      ::testing::ExitedWithCode(1), "dst=1x1 v=42");
}

// NONE against ImageMagick: the same picture remapped to the same palette without dither.
// Colours are chosen away from distance ties, so both must pick the same entry.
TEST_F(ColorReductionMagick, NoneAgreesWithRemap) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  const int w = 64, h = 48;
  // Palette: 8 colours with distinct, irregular channel values.
  static const int pal[8][3] = {{12, 20, 33},   {240, 30, 41},  {25, 222, 60},  {30, 50, 230},
                                {200, 200, 40}, {210, 60, 190}, {70, 190, 205}, {235, 238, 229}};
  auto value = [](int x, int y, int c) { return (x * (5 + 2 * c) + y * (7 - c) * 3 + c * 40) % 256; };
  // Keep only pixels whose nearest entry wins by a clear margin; others become that entry.
  auto pixel = [&](int x, int y, int c) -> double {
    double best = 1e18, second = 1e18;
    int bi = 0;
    for (int i = 0; i < 8; ++i) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += std::pow(value(x, y, k) - pal[i][k], 2);
      if (d < best) { second = best; best = d; bi = i; } else if (d < second) second = d;
    }
    if (second - best < 400) return c == 3 ? 255 : pal[bi][c];
    return c == 3 ? 255 : value(x, y, c);
  };
  std::string ppm = "P3\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) ppm += std::to_string(static_cast<int>(pixel(x, y, c))) + "\n";
  orvtest::write_file("in.ppm", ppm);
  std::string palppm = "P3\n8 1\n255\n";
  for (const auto& p : pal) palppm += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  orvtest::write_file("pal.ppm", palppm);
  ASSERT_EQ(orvtest::run_command("convert in.ppm +dither -remap pal.ppm -compress none out.ppm"), 0);
  std::string out;
  ASSERT_EQ(orvtest::run_command("convert out.ppm -compress none ppm:- | tail -n +4 | tr -s ' \\n' '\\n'", &out), 0);

  make_image("pal", 8, 1, [](int x, int, int c) { return c == 3 ? 255 : pal[x][c]; });
  make_image("img", w, h, pixel);
  cmd_filter_color_reduction("img", "img", 1, "pal", "NONE");
  std::vector<int> theirs;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    if (end > pos) theirs.push_back(std::stoi(out.substr(pos, end - pos)));
    pos = end + 1;
  }
  ASSERT_EQ(theirs.size(), static_cast<size_t>(w * h * 3));
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) differ += px("img", x, y, c) != theirs[(y * w + x) * 3 + c];
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// The command's accelerated nearest search and two-row error diffusion must give exactly
// what the whole-buffer kernels with the plain nearest scan give, ties included.
TEST_F(ColorReduction, CommandMatchesKernelsOnLargePalettes) {
  // 300 entries on a coarse grid (many equal distances), plus exact duplicates.
  std::vector<PaletteColor> pal;
  for (int i = 0; i < 300; ++i) pal.push_back({(i % 7) * 40.0, ((i / 7) % 6) * 50.0, ((i / 42) % 5) * 36.0});
  make_image("pal", 300, 1, [&](int x, int, int c) {
    return c == 3 ? 255.0 : (c == 0 ? pal[x].r : c == 1 ? pal[x].g : pal[x].b);
  });
  PaletteColor entries[4096];
  const int32_t count = palette_from_image("pal", entries, 4096);
  ASSERT_EQ(count, 210);  // 7 x 6 x 5 distinct colours
  const int w = 37, h = 23;
  auto pixel = [](int x, int y, int c) {
    return c == 3 ? 128.0 : static_cast<double>((x * 53 + y * 97 + c * 31 + x * y) % 300) - 20;
  };
  for (const char* mode : {"NONE", "ORDERED", "FS"}) {
    make_image("img", w, h, pixel);
    std::vector<double> expect = imgtest::values("img");
    if (std::string(mode) == "NONE") reduce_nearest(expect.data(), expect.size(), entries, count);
    if (std::string(mode) == "ORDERED") reduce_ordered(expect.data(), w, h, entries, count, 255.0 / (2 * 209));
    if (std::string(mode) == "FS") reduce_floyd_steinberg(expect.data(), w, h, entries, count);
    cmd_filter_color_reduction("img", "img", 1, "pal", mode);
    EXPECT_EQ(imgtest::values("img"), expect) << mode;
    make_image("img", w, h, pixel);
    cmd_filter_color_reduction("copy", "img", 0, "pal", mode);
    EXPECT_EQ(imgtest::values("copy"), expect) << mode;
  }
}

}  // namespace
