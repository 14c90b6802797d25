// The supersampled stroke of separated point lists: runs and separators, which paints each
// path uses, the canvas limits, the pen width and dash scaled with the factor, opacity and
// clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/point_runs.h"
#include "runtime/shapes/polyline_aa.h"
#include "runtime/shapes/shapes_messages.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

constexpr IntPoint kSep{kCurveRunSeparator, kCurveRunSeparator};

// A white opaque w x h picture.
ArrayDesc* white(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = screen(name, w, h);
  array_fill_number(name, 255);
  return a;
}

// Darkness of column x summed down the picture, in pixels: 1 for a column crossed by one
// fully covering black pixel.
double column_cover(const char* name, int32_t x) {
  ArrayDesc* a = array_find_or_error(name);
  double sum = 0;
  for (int32_t y = 0; y < a->height; ++y) sum += (255 - px(name, x, y, 0)) / 255;
  return sum;
}

std::vector<double> picture(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  std::vector<double> v(static_cast<size_t>(a->width) * a->height * 4);
  array_read_numbers(a, array_option_base(), static_cast<int64_t>(v.size()), v.data());
  return v;
}

void draw(const char* name, const std::vector<IntPoint>& p, int32_t factor) {
  ArrayDesc* a = array_find_or_error(name);
  curve_draw_polyline_aa(a, a->width, a->height, p.data(), static_cast<int32_t>(p.size()), factor);
}

}  // namespace

using PolylineAa = orvtest::RuntimeWorkDirTest;
using PolylineAaDeath = orvtest::RuntimeWorkDirTest;

TEST_F(PolylineAa, CountZeroLeavesSharedStorageShared) {
  white("A", 8, 8);
  array_assign("B", "A");
  ASSERT_EQ(array_storage_holders(array_find_or_error("A")), 2);
  IntPoint p[] = {{1, 1}, {6, 6}};
  curve_draw_polyline_aa(array_find_or_error("A"), 8, 8, p, 0, 2);
  EXPECT_EQ(array_storage_holders(array_find_or_error("A")), 2);
  curve_draw_polyline_aa(array_find_or_error("A"), 8, 8, p, 2, 1);
  EXPECT_EQ(array_storage_holders(array_find_or_error("A")), 1);
  EXPECT_EQ(px("B", 3, 3, 0), 255);  // the other holder keeps its pixels
  EXPECT_EQ(px("A", 3, 3, 0), 0);
}

// Every list holds the runs (1,1)-(10,1) and (1,9)-(10,9) and a lone point between them:
// whatever the separators around them, the picture is the one of the two runs drawn apart.
TEST_F(PolylineAa, RunsSplitAtSeparators) {
  const IntPoint a0{1, 1}, a1{10, 1}, lone{5, 5}, b0{1, 9}, b1{10, 9};
  for (int32_t factor : {1, 3}) {
    white("R", 12, 12);
    ArrayDesc* r = array_find_or_error("R");
    std::vector<IntPoint> first{a0, a1}, second{b0, b1};
    draw("R", first, factor);
    draw("R", second, factor);
    std::vector<double> expected = picture("R");
    const std::vector<IntPoint> lists[] = {
        {a0, a1, kSep, lone, kSep, b0, b1},
        {kSep, a0, a1, kSep, kSep, lone, kSep, kSep, b0, b1, kSep},
        {kSep, kSep, a0, a1, kSep, b0, b1, kSep, kSep},
    };
    for (const auto& list : lists) {
      white("T", 12, 12);
      draw("T", list, factor);
      EXPECT_EQ(picture("T"), expected) << "factor " << factor << ", " << list.size() << " points";
    }
    (void)r;
    // No segment crosses the gap: the column between the runs stays white in the middle.
    EXPECT_EQ(px("T", 5, 5, 0), 255);
  }
}

TEST_F(PolylineAa, FactorOneUsesTheRegistersFactorTwoTheTargetsOwnPaints) {
  screen("O", 4, 4);
  cmd_draw_penset("O", 255, 0, 0, 255);  // selects O: the registers now stroke red
  const std::vector<IntPoint> line{{1, 4}, {14, 4}};
  for (int32_t factor : {0, -3, 1}) {
    white("T", 16, 8);
    draw("T", line, factor);
    EXPECT_EQ(px("T", 7, 4, 0), 255) << factor;
    EXPECT_EQ(px("T", 7, 4, 1), 0) << factor;
  }
  PaintRegisters before = *paint_registers();
  white("T", 16, 8);
  draw("T", line, 2);
  // T's own pen is black; its block means darken both rows the widened line touches.
  EXPECT_NEAR(column_cover("T", 7), 1.0, 1e-9);
  EXPECT_EQ(px("T", 7, 4, 1), px("T", 7, 4, 0));
  PaintRegisters after = *paint_registers();
  EXPECT_EQ(after.stroke.r, before.stroke.r);
  EXPECT_EQ(after.stroke.g, before.stroke.g);
  EXPECT_STREQ(after.targetName, before.targetName);
  EXPECT_EQ(draw_current_target(), array_find_or_error("O"));
}

TEST_F(PolylineAa, PenWidthAndDashScaleWithTheFactor) {
  for (int32_t factor : {2, 4}) {
    white("T", 24, 16);
    cmd_draw_width("T", 3);
    draw("T", {{2, 8}, {21, 8}}, factor);
    for (int32_t x = 4; x < 20; ++x) EXPECT_NEAR(column_cover("T", x), 3.0, 1e-9) << factor << " " << x;

    white("D", 24, 8);
    double dash[] = {5, 3};
    cmd_draw_dash("D", 2, dash);
    draw("D", {{2, 4}, {22, 4}}, factor);
    // Dashes of 5 and gaps of 3 target pixels from x = 2 on.
    for (int32_t x = 2; x < 7; ++x) EXPECT_NEAR(column_cover("D", x), 1.0, 1e-9) << factor << " " << x;
    for (int32_t x = 7; x < 10; ++x) EXPECT_NEAR(column_cover("D", x), 0.0, 1e-9) << factor << " " << x;
    for (int32_t x = 10; x < 15; ++x) EXPECT_NEAR(column_cover("D", x), 1.0, 1e-9) << factor << " " << x;
  }
}

TEST_F(PolylineAa, OpacityHalvesTheCurve) {
  white("T", 16, 8);
  cmd_draw_opacity("T", 0.5);
  draw("T", {{1, 4}, {14, 4}}, 2);
  EXPECT_NEAR(column_cover("T", 7), 0.5, 1e-9);
  // Block means are written unrounded.
  EXPECT_NE(px("T", 7, 4, 0), static_cast<int32_t>(px("T", 7, 4, 0)));
}

TEST_F(PolylineAa, ClipLimitsOnlyTheDirectPath) {
  for (int32_t factor : {1, 2}) {
    white("T", 16, 8);
    cmd_draw_newpath("T");
    cmd_draw_moveto("T", 0, 0);
    cmd_draw_lineto("T", 8, 0);
    cmd_draw_lineto("T", 8, 8);
    cmd_draw_lineto("T", 0, 8);
    cmd_draw_closepath("T");
    cmd_draw_clip("T");
    draw("T", {{1, 4}, {14, 4}}, factor);
    EXPECT_GT(column_cover("T", 3), 0.9) << factor;
    if (factor == 1) {
      EXPECT_EQ(column_cover("T", 12), 0) << factor;
    } else {
      EXPECT_NEAR(column_cover("T", 12), 1.0, 1e-9);
    }
  }
}

TEST_F(PolylineAaDeath, CanvasTooLarge) {
  white("T", 4, 4);
  IntPoint p[] = {{0, 0}, {3, 3}};
  ArrayDesc* t = array_find_or_error("T");
  struct Case {
    int32_t w, h, factor;
  } cases[] = {{5000, 5000, 8}, {4000, 4000, 4}, {4097, 1, 8}};
  for (const Case& c : cases) {
    EXPECT_EXIT(curve_draw_polyline_aa(t, c.w, c.h, p, 2, c.factor), testing::ExitedWithCode(1),
                fatal(kDrawMsgCurveAaTooLarge))
        << c.w << "x" << c.h << " at " << c.factor;
  }
}

TEST_F(PolylineAa, PointsBeyondInt32AfterScalingAreDropped) {
  white("T", 16, 8);
  // The middle point times 2 leaves int32: it is dropped and its neighbours are joined.
  draw("T", {{1, 4}, {2000000000, 4}, {14, 4}}, 2);
  EXPECT_NEAR(column_cover("T", 7), 1.0, 1e-9);
}

// A pattern far finer than a pixel, scaled with the factor, ends promptly (walked piece by
// piece it practically never did) and strokes every run as solidly as the plain pen.
TEST_F(PolylineAa, FineDashesStrokeLikeThePlainPen) {
  const std::vector<IntPoint> lines{{1, 4}, {90, 4}, kSep, {93, 1}, {93, 7}};
  const double fine[2] = {1e-9, 1e-9};
  for (int32_t factor : {2, 5}) {
    white("P", 96, 9);
    cmd_draw_width("P", 2);
    cmd_draw_cap("P", "ROUND");
    draw("P", lines, factor);
    white("D", 96, 9);
    cmd_draw_width("D", 2);
    cmd_draw_dash("D", 2, fine);
    cmd_draw_dashcap("D", "ROUND");
    draw("D", lines, factor);
    EXPECT_EQ(picture("D"), picture("P")) << factor;
    EXPECT_LT(px("D", 40, 4, 0), 255) << factor;
  }
}

// In one solid colour the stroke is counted a strip at a time in whole-canvas coordinates,
// in an image painted a strip at a time, never holding the canvas. Random runs, pens, caps,
// joins, dashes, colours, blend modes, opacities, clips (which the stroke leaves aside),
// factors, storage kinds, strip heights and stroke paints (one colour, an image tiled
// GLOBAL or LOCAL, the target's own picture) must give the cells of the whole canvas to the
// bit; one case paints a spot more often than a count holds (its strips are painted
// instead).
TEST_F(PolylineAa, StripsAgreeWithTheWholeCanvas) {
  std::mt19937 rng(151226), paint_rng(161226);
  const char* const paints[] = {"GLOBAL", "LOCAL", "own"};
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ArrayDesc* tile = screen("TILE", 3, 2);
  for (int i = 0; i < 24; ++i) array_slot_set_number(tile, array_option_base() + i, 10 * i);
  const int kCases = ORVTEST_ASAN ? 40 : 160;
  for (int c = 0; c <= kCases + 1; ++c) {
    const bool crowded = c == kCases, tiled = c == kCases + 1;
    drawtest::RandomStroke style = drawtest::random_stroke(rng, crowded);
    style.clipped = pick(0, 3) == 0;  // the clip is left aside by both routes
    const int w = style.w, h = style.h;
    std::vector<IntPoint> points;
    const int n = crowded ? 300 : pick(1, 14);
    for (int i = 0; i < n; ++i) {
      if (!crowded && i > 0 && pick(0, 5) == 0) {
        points.push_back(kSep);
      } else {
        points.push_back(crowded ? IntPoint{w / 2, h / 2} : IntPoint{pick(-8, w + 8), pick(-8, h + 8)});
      }
    }
    const int32_t f = style.factor;
    // Half the cases stroke with an image: the tile, GLOBAL or LOCAL, or the picture itself.
    const int image = tiled ? 0 : crowded ? -1 : std::uniform_int_distribution<int>(-3, 2)(paint_rng);
    const std::string what = "case " + std::to_string(c) + ": " + style.what +
                             (image >= 0 ? std::string(" image ") + paints[image] : "");
    const std::string want_name = "W" + std::to_string(c), got_name = "G" + std::to_string(c);
    const auto target = [&](const std::string& name) {
      ArrayDesc* t = drawtest::random_stroke_target(name.c_str(), style);
      if (image == 0 || image == 1) cmd_draw_strokeset_image(name.c_str(), "TILE", paints[image]);
      if (image == 2) cmd_draw_strokeset_image(name.c_str(), name.c_str(), "GLOBAL");
      return image >= 0 ? array_find_or_error(name.c_str()) : t;
    };
    ArrayDesc* want = target(want_name);
    curve_draw_polyline_aa_canvas(want, w, h, points.data(), n, f);
    ArrayDesc* got = target(got_name);
    curve_draw_polyline_aa_strips(got, w, h, points.data(), n, f, style.budget);
    want = array_find_or_error(want_name.c_str());
    EXPECT_EQ(got->used_count, want->used_count) << what;
    drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4, what);
  }
}

// At factor 8 a 1000 x 1000 picture of doubles would take a 2 GiB canvas; the strips, in
// one colour or in an image, stay within 64 MiB beyond what is held before the stroke (a
// fatal memory error in the child otherwise).
TEST_F(PolylineAa, StripsStayWithinTheirMemoryBound) {
  for (const char* tile_mode : {"", "LOCAL"}) {
    EXPECT_EXIT(
        {
          ArrayDesc* tile = screen("TILE", 3, 2);
          for (int i = 0; i < 24; ++i) array_slot_set_number(tile, array_option_base() + i, 10 * i);
          ArrayDesc* t = white("big", 1000, 1000);
          array_slot_set_number(t, array_option_base(), 0.5);
          cmd_draw_penset("big", 0, 0, 0, 255);
          cmd_draw_width("big", 3);
          if (*tile_mode) cmd_draw_strokeset_image("big", "TILE", tile_mode);
          std::vector<IntPoint> p = drawtest::lissajous(400);
          p.insert(p.begin() + 201, kSep);
          cmd_option_memorylimit(static_cast<double>(mem_used_bytes()) / (1 << 20) + 64);
          curve_draw_polyline_aa(t, 1000, 1000, p.data(), static_cast<int32_t>(p.size()), 8);
          std::exit(px("big", 950, 500, 0) < 255 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << (*tile_mode ? tile_mode : "solid");
  }
}
