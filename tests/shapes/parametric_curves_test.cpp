// The parametric DRAW curves: every member's points against the formulas worked here, the
// sampling (end within half a step, descending ranges, aa dividing the step), the aa note,
// degenerate curves in the point-array form, the checks and their order, the capacity of
// huge sample counts, and a ROSECURVE's SVG rendered by rsvg-convert against our raster.
#include "runtime/shapes/parametric_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "shapes/shapes_testing.h"
#include "shapes/svg_peer.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::element_keys;
using shapetest::hash_text;
using Points = std::vector<std::pair<int32_t, int32_t>>;
using ParametricCurves = orvtest::RuntimeWorkDirTest;
using ParametricCurvesDeath = orvtest::RuntimeWorkDirTest;

// Used to turn degrees into radians in the expected values.
constexpr double kPi = 3.141592653589793;

// Calls a generator, copies its list and frees it. The count starts at -1, so a generator that
// fails to set it yields an empty result instead of a read of unknown length.
Points take(const std::function<IntPoint*(int32_t*)>& make) {
  int32_t count = -1;
  IntPoint* list = make(&count);
  Points out;
  for (int32_t i = 0; i < count; ++i) out.emplace_back(list[i].x, list[i].y);
  mem_free(list);
  return out;
}

// The samples of a formula at the given angles (degrees), rounded half away from zero,
// consecutive equal points once.
Points expected(const std::vector<double>& angles, const std::function<std::pair<double, double>(double)>& f) {
  Points out;
  for (double t : angles) {
    auto [x, y] = f(kPi * t / 180);
    std::pair<int32_t, int32_t> p{static_cast<int32_t>(std::round(x)), static_cast<int32_t>(std::round(y))};
    // Only neighbours are compared, so a curve that returns to an earlier pixel keeps both visits.
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

// Angles built by adding the step again and again instead of multiplying, so that rounding errors
// build up as they do in repeated addition. With a step of 0.1 the two ways can differ in the last
// bits.
std::vector<double> sweep(double start, double step, int n) {
  std::vector<double> t;
  double a = start;
  for (int i = 0; i < n; ++i, a += step) t.push_back(a);
  return t;
}

// A circle of radius 100 about (0, 0): ARCHIMEDESSPIRAL with b 0.
Points circle(double start, double end, double step, double aa) {
  // With b = 0 the radius stays at 100 whatever the angle, so the resulting points show directly
  // which angles were sampled.
  return take([&](int32_t* n) { return curve_archimedesspiral_points(nullptr, 0, 0, 100, 0, start, end, step, aa, n); });
}
auto circle_at = [](double th) { return std::pair{100 * std::cos(th), 100 * std::sin(th)}; };

// The sweep runs from start towards end and takes samples up to half a step past the end. The
// cases vary the direction, the sign of the step and the aa divisor.
TEST_F(ParametricCurves, SamplingRange) {
  // An empty range still gives one sample.
  EXPECT_EQ(circle(30, 30, 5, 1), expected({30}, circle_at));
  // The limit is 10 + 4 / 2 = 12, and a sample exactly on it counts.
  EXPECT_EQ(circle(0, 10, 4, 1), expected({0, 4, 8, 12}, circle_at));
  // The direction comes from start and end, so the sign of the step is ignored.
  EXPECT_EQ(circle(0, 10, -4, 1), expected({0, 4, 8, 12}, circle_at));
  // Going down, the limit is 0 - 2 = -2, again included.
  EXPECT_EQ(circle(10, 0, 4, 1), expected({10, 6, 2, -2}, circle_at));
  // An aa of 3 cuts the step to 6 / 3 = 2. The next sample, 12, lies beyond 10 + 1.
  EXPECT_EQ(circle(0, 10, 6, 3), expected({0, 2, 4, 6, 8, 10}, circle_at));
  // An aa below 1 counts as 1 and must not lengthen the step.
  EXPECT_EQ(circle(0, 10, 4, 0.3), expected({0, 4, 8, 12}, circle_at));
  // Repeated addition: 0.1 added 30 times passes 3 by less than half a step.
  EXPECT_EQ(circle(0, 3, 0.1, 1), expected(sweep(0, 0.1, 31), circle_at));
  EXPECT_TRUE(orvtest::read_file("__BASIC_NOTE.txt").empty());
}

// An aa of 20 is held to 8, so the step becomes 16 / 8 = 2 and the range 0 to 16 gives the 9
// samples expected below.
TEST_F(ParametricCurves, AaAboveEightIsNotedOnce) {
  const Points p = take([](int32_t* n) {
    return curve_hypotrochoid_points(nullptr, 0, 0, 5, 3, 5, 10, 0, 16, 16, 20, n);
  });
  // The ratio (R - r) / r for R = 5 and r = 3. The factor 10 in the formula is the scale.
  const double k = (5.0 - 3) / 3;
  EXPECT_EQ(p, expected(sweep(0, 2, 9), [&](double t) {
              return std::pair{10 * (2 * std::cos(t) + 5 * std::cos(k * t)), 10 * (2 * std::sin(t) - 5 * std::sin(k * t))};
            }));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"HYPOTROCHOID\") の AA は 8 までを推奨します。このため 8 扱いで処理しました。\n");
  // The level is rounded first, so 8.4 becomes 8 and 2.5 becomes 3. A value that would round to 0
  // is raised to 1.
  EXPECT_EQ(curve_aa_level(nullptr, 8.4, false), 8);
  EXPECT_EQ(curve_aa_level(nullptr, 2.5, false), 3);
  EXPECT_EQ(curve_aa_level(nullptr, 0.2, false), 1);
}

// Every member against its formula written out here (y grows downwards), over 0..360 by 7
// (ROSECURVE and LISSAJOUS always sweep 0..360).
TEST_F(ParametricCurves, EveryMemberFollowsItsFormula) {
  const double cx = 50, cy = 40;
  // 51 steps of 7 reach 357, which makes 52 samples with the one at 0.
  const std::vector<double> t = sweep(0, 7, 52);  // 0 .. 357, and 364 is past 360 + 3.5
  struct Case {
    const char* name;
    std::function<IntPoint*(int32_t*)> make;
    std::function<std::pair<double, double>(double)> f;
  } cases[] = {
      {"HYPOTROCHOID", [&](int32_t* n) { return curve_hypotrochoid_points(nullptr, cx, cy, 7, 3, 2, -3, 0, 360, 7, 1, n); },
       [&](double th) {
         // (7 - 3) / 3. The scale is passed as -3 but the expected points use 3, so its magnitude
         // counts.
         double k = 4.0 / 3;
         return std::pair{3 * (4 * std::cos(th) + 2 * std::cos(k * th)) + cx, 3 * (4 * std::sin(th) - 2 * std::sin(k * th)) + cy};
       }},
      {"EPITROCHOID", [&](int32_t* n) { return curve_epitrochoid_points(nullptr, cx, cy, 7, 3, 2, 3, 0, 360, 7, 1, n); },
       [&](double th) {
         // (7 + 3) / 3. Here the d term is subtracted in both coordinates, unlike the hypotrochoid
         // above.
         double k = 10.0 / 3;
         return std::pair{3 * (10 * std::cos(th) - 2 * std::cos(k * th)) + cx, 3 * (10 * std::sin(th) - 2 * std::sin(k * th)) + cy};
       }},
      {"LIMACON", [&](int32_t* n) { return curve_limacon_points(nullptr, cx, cy, 10, 20, 1.5, 0, 360, 7, 1, n); },
       [&](double th) {
         // As 20 exceeds 10, the radius turns negative for part of the sweep and the point moves
         // to the opposite side. At 180 degrees it is 1.5 * (10 - 20) = -15, which lands at x =
         // 65.
         double r = 1.5 * (10 + 20 * std::cos(th));
         return std::pair{r * std::cos(th) + cx, r * std::sin(th) + cy};
       }},
      {"ROSECURVE", [&](int32_t* n) { return curve_rosecurve_points(nullptr, cx, cy, -30, 3, 7, 1, n); },
       [&](double th) {
         // The radius is passed as -30 and used as 30: the first sample is (80, 40), where a kept
         // sign would give (20, 40).
         double r = 30 * std::cos(3 * th);
         return std::pair{r * std::cos(th) + cx, r * std::sin(th) + cy};
       }},
      {"LISSAJOUS", [&](int32_t* n) { return curve_lissajous_points(nullptr, cx, cy, 30, 20, 3, 2, 45, 7, 1, n); },
       [&](double th) { return std::pair{30 * std::sin(3 * th + kPi * 45 / 180) + cx, 20 * std::sin(2 * th) + cy}; }},
      {"ARCHIMEDESSPIRAL", [&](int32_t* n) { return curve_archimedesspiral_points(nullptr, cx, cy, -5, 4, 0, 360, 7, 1, n); },
       [&](double th) {
         // Here the sign of the start radius is kept: the sweep begins at (45, 40) and passes the
         // centre at 1.25 radians. The growth of 4 is per radian, not per degree.
         double r = -5 + 4 * th;
         return std::pair{r * std::cos(th) + cx, r * std::sin(th) + cy};
       }},
      {"LOGSPIRAL", [&](int32_t* n) { return curve_logspiral_points(nullptr, cx, cy, -2, 0.3, 0, 360, 7, 1, n); },
       [&](double th) {
         // The factor -2 is used as 2, and the exponent takes the angle in radians.
         double r = 2 * std::exp(0.3 * th);
         return std::pair{r * std::cos(th) + cx, r * std::sin(th) + cy};
       }},
      {"FERMATSPIRAL", [&](int32_t* n) { return curve_fermatspiral_points(nullptr, cx, cy, -9, 0, 360, 7, 1, n); },
       [&](double th) {
         // The factor -9 is used as 9. The absolute value under the root keeps the formula defined
         // for negative angles.
         double r = 9 * std::sqrt(std::fabs(th));
         return std::pair{r * std::cos(th) + cx, r * std::sin(th) + cy};
       }},
      {"HYPOCYCLOID", [&](int32_t* n) { return curve_hypocycloid_points(nullptr, cx, cy, 12, 3, 2, 0, 360, 7, 1, n); },
       [&](double th) {
         // (12 - 3) / 3. The pen sits on the rolling circle, so r = 3 also takes the place of d.
         double k = 3;
         return std::pair{2 * (9 * std::cos(th) + 3 * std::cos(k * th)) + cx, 2 * (9 * std::sin(th) - 3 * std::sin(k * th)) + cy};
       }},
      {"EPICYCLOID", [&](int32_t* n) { return curve_epicycloid_points(nullptr, cx, cy, 12, 3, 2, 0, 360, 7, 1, n); },
       [&](double th) {
         // (12 + 3) / 3, with 12 + 3 = 15 as the distance between the circle centres.
         double k = 5;
         return std::pair{2 * (15 * std::cos(th) - 3 * std::cos(k * th)) + cx, 2 * (15 * std::sin(th) - 3 * std::sin(k * th)) + cy};
       }},
  };
  // The whole lists are compared, so the number and order of the points count as well as their
  // places. The name tells which member failed.
  for (const Case& c : cases) EXPECT_EQ(take(c.make), expected(t, c.f)) << c.name;
}

TEST_F(ParametricCurves, RelationsBetweenMembers) {
  // HYPOTROCHOID with d = r is HYPOCYCLOID.
  EXPECT_EQ(take([](int32_t* n) { return curve_hypotrochoid_points(nullptr, 30, 30, 10, 4, 4, 2, 0, 720, 3, 1, n); }),
            take([](int32_t* n) { return curve_hypocycloid_points(nullptr, 30, 30, 10, 4, 2, 0, 720, 3, 1, n); }));
  // A closed figure keeps both its first and its last point.
  const Points limacon = take([](int32_t* n) { return curve_limacon_points(nullptr, 0, 0, 10, 5, 1, 0, 360, 10, 1, n); });
  // Guards front() and back(), and rules out a list so short that equal ends would mean nothing.
  ASSERT_GE(limacon.size(), 3u);
  EXPECT_EQ(limacon.front(), limacon.back());
  // Overflowing samples are skipped: all of them leave an empty list.
  EXPECT_TRUE(take([](int32_t* n) { return curve_logspiral_points(nullptr, 0, 0, 1, 1e6, 10, 20, 1, 1, n); }).empty());
}

// The calls reuse the array "p", so each result also shows that the previous contents were
// replaced.
TEST_F(ParametricCurves, DegenerateCurvesInThePointArrayForm) {
  screen_filled("t", 20, 20, 255, 255, 255, 255);
  // The three "multi" members store nothing for a single point, the others one pair.
  cmd_draw_hypotrochoid_array("p", "t", 5, 6, 4, 4, 0, 1, 0, 360, 10, 1);
  EXPECT_TRUE(contents("p").empty());
  // A scale of 0 is accepted and shrinks the whole curve to its centre.
  cmd_draw_limacon_array("p", "t", 5, 6, 10, 3, 0, 0, 360, 10, 1);
  EXPECT_TRUE(contents("p").empty());
  // A radius of 0 collapses the rose in the same way, but here the centre is stored.
  cmd_draw_rosecurve_array("p", "t", 5, 6, 0, 3, 10, 1);
  EXPECT_EQ(contents("p"), (std::vector<double>{5, 6}));
  cmd_draw_archimedesspiral_array("p", "t", 5, 6, 0, 0, 0, 360, 10, 1);
  EXPECT_EQ(contents("p"), (std::vector<double>{5, 6}));
  cmd_draw_fermatspiral_array("p", "t", 5, 6, 0, 0, 360, 10, 1);
  EXPECT_EQ(contents("p"), (std::vector<double>{5, 6}));
  // A short arc: the Bresenham pixels between the samples.
  cmd_draw_archimedesspiral_array("p", "t", 0, 0, 3, 0, 0, 90, 90, 1);
  // The samples are (3, 0) and (0, 3). The pixels (2, 1) and (1, 2) are filled in between, and the
  // pairs are stored flat as x, y.
  EXPECT_EQ(contents("p"), (std::vector<double>{3, 0, 2, 1, 1, 2, 0, 3}));
}

TEST_F(ParametricCurves, RasterAndSvgForms) {
  ArrayDesc* t = screen_filled("t", 40, 40, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_rosecurve("t", 20, 20, 15, 2, 5, 1);
  EXPECT_EQ(pixel(t, 35, 20).r, 0);  // t = 0: (20 + 15, 20)
  ArrayDesc* s = screen_filled("s", 40, 40, 255, 255, 255, 255);
  cmd_draw_strokeset("s", 0, 0, 0, 255);
  cmd_draw_rosecurve("s", 20, 20, 15, 2, 5, 2);  // supersampled by 2
  // A black pen on white gives 0 or 255 when drawn directly. A value in between shows that partly
  // covered pixels were averaged.
  bool fractional = false;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const double r = pixel(s, x, y).r;
      if (r != 0 && r != 255) fractional = true;
    }
  }
  EXPECT_TRUE(fractional);

  ArrayDesc* g = screen_filled("g", 40, 40, 255, 255, 255, 255);
  cmd_draw_strokeset("g", 9, 8, 7, 255);
  cmd_draw_archimedesspiral_svg("h", "g", 10, 10, 5, 0, 0, 180, 90, 1);
  // The polyline holds the three samples at 0, 90 and 180 degrees on a circle of radius 5 about
  // (10, 10), not the pixels between them. The pen's alpha of 255 is written as 1.
  EXPECT_EQ(hash_text("h", "000000000001"),
            "<polyline points=\"15,10 10,15 5,10\" fill=\"none\" stroke=\"rgba(9,8,7,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(pixel(g, 15, 10).r, 9);  // the raster copy
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "40");
}

// Most targets here do not exist, so getting a parameter message shows that the parameters are
// checked before the array is looked up. The epitrochoid case has many bad values and reports the
// centre, the first one checked.
TEST_F(ParametricCurvesDeath, ChecksInOrderBeforeTheTarget) {
  const double null = std::nan("");
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { cmd_draw_hypotrochoid("missing", 0, 0, 0, 1, 1, 1, 0, 1, 1, 1); },
       "DRAW HYPOTROCHOID failed: R must be greater than zero / 【DRAW】内トロコイドの R は 0 より大きい有限値を指定してください。"},
      {[&] { cmd_draw_epitrochoid_array("r", "missing", null, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
       "DRAW EPITROCHOID failed: cx and cy must be finite numbers / 【DRAW】外トロコイドの cx, cy には有限の数値を指定してください。"},
      {[&] { cmd_draw_hypotrochoid_svg("h", "missing", 0, 0, 5, 2, INFINITY, 1, 0, 1, 1, 1); },
       "DRAW HYPOTROCHOID failed: d must be a finite number / 【DRAW】内トロコイドの d には有限の数値を指定してください。"},
      {[&] { cmd_draw_limacon("missing", 0, 0, 1, 1, 1, 0, 1, 0, 1); },
       "DRAW LIMACON failed: stepDeg must not be zero / 【DRAW】リマソンの stepDeg には 0 以外の有限値を指定してください。"},
      {[&] { cmd_draw_rosecurve("missing", 0, 0, 1, 1, -1, 1); },
       "DRAW ROSECURVE failed: stepDeg must be greater than zero / 【DRAW】バラ曲線の stepDeg は 0 より大きい有限値を指定してください。"},
      {[&] { cmd_draw_lissajous("missing", 0, 0, 1, 1, 1, 1, null, 1, 1); },
       "DRAW LISSAJOUS failed: deltaDeg must be a finite number / 【DRAW】リサージュ曲線の deltaDeg には有限の数値を指定してください。"},
      {[&] { cmd_draw_lissajous("missing", 0, 0, 1, 0, 1, 1, 0, 1, 1); },
       "DRAW LISSAJOUS failed: ampY must be greater than zero / 【DRAW】リサージュ曲線の ampY は 0 より大きい有限値を指定してください。"},
      {[&] { cmd_draw_archimedesspiral("missing", 0, 0, 1, 1, 0, null, 1, 1); },
       "DRAW ARCHIMEDESSPIRAL failed: endDeg must be a finite number / 【DRAW】アルキメデスの螺旋の endDeg には有限の数値を指定してください。"},
      {[&] { cmd_draw_logspiral("missing", 0, 0, 1, 1, 0, 1, 1, 0); },
       "DRAW LOGSPIRAL failed: aa must be greater than zero / 【DRAW】対数螺旋の AA は 0 より大きい有限値を指定してください。"},
      {[&] { cmd_draw_fermatspiral("missing", 0, 0, 1, INFINITY, 1, 1, 1); },
       "DRAW FERMATSPIRAL failed: startDeg must be a finite number / 【DRAW】フェルマー螺旋の startDeg には有限の数値を指定してください。"},
      {[&] { cmd_draw_hypocycloid("missing", 0, 0, 1, -1, 1, 0, 1, 1, 1); },
       "DRAW HYPOCYCLOID failed: r must be greater than zero / 【DRAW】内サイクロイドの r は 0 より大きい有限値を指定してください。"},
      {[&] { cmd_draw_epicycloid("missing", 0, 0, 1, 1, null, 0, 1, 1, 1); },
       "DRAW EPICYCLOID failed: scale must be a finite number / 【DRAW】外サイクロイドの scale には有限の数値を指定してください。"},
  };
  for (const Case& c : cases) {
    // Every call ends its process with code 1, so each runs in a child. The whole message is
    // matched, English and Japanese.
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), orvtest::exact(c.message)) << c.message;
  }
  // Past the checks, the target's own errors.
  EXPECT_EXIT(cmd_draw_rosecurve("missing", 0, 0, 1, 1, 1, 1), ::testing::ExitedWithCode(1), "Array not found");
}

// Sample counts no int32 list holds end in the allocator's fatal error, never a short list.
TEST_F(ParametricCurvesDeath, HugeSampleCountsAreAMemoryError) {
  int32_t n = 0;
  // 360 / 1e-300 is far beyond any integer type, so the count has to be judged before it is
  // converted.
  EXPECT_EXIT(curve_archimedesspiral_points(nullptr, 0, 0, 1, 1, 0, 360, 1e-300, 1, &n), ::testing::ExitedWithCode(1),
              "Memory allocation size overflow");
  // About 3.6 billion samples: a count that fits 64 bits but exceeds the int32 maximum of
  // 2147483647.
  EXPECT_EXIT(curve_archimedesspiral_points(nullptr, 0, 0, 1, 1, 0, 360, 1e-7, 1, &n), ::testing::ExitedWithCode(1),
              "Memory allocation size overflow");
  // The smallest positive double divided by 8 underflows to 0, so a step that passed the
  // greater-than-zero check can still give an infinite count.
  EXPECT_EXIT(curve_rosecurve_points(nullptr, 0, 0, 1, 1, 5e-324, 8, &n), ::testing::ExitedWithCode(1),
              "Memory allocation size overflow");
  // 3.6 million samples do fit an int32, so here the memory limit stops the allocation. The limit
  // is set inside the child and does not reach other tests.
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(1);
        curve_archimedesspiral_points(nullptr, 0, 0, 1, 1, 0, 360, 1e-4, 1, &n);
      },
      ::testing::ExitedWithCode(1), "Memory allocation was stopped");
}

// Doubles near 1e20 lie 16384 apart, so adding the step leaves the angle unchanged and a test
// against the end alone would never finish.
TEST_F(ParametricCurves, StepLostAgainstTheAngleEndsTheSweep) {
  // 1e20 + 1 is 1e20: one sample, not a loop without end.
  EXPECT_EQ(circle(1e20, 1e20 + 10, 1, 1).size(), 1u);
}

// The SVG polyline of a rose rendered by rsvg-convert inks the same pixels as our raster
// copy, within one pixel either way.
TEST_F(ParametricCurves, RoseSvgMatchesRasterUnderRsvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  ArrayDesc* t = screen_filled("t", 64, 64, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  // A radius of 28 about (32, 32) keeps the rose within 4 to 60, clear of the picture's edges.
  cmd_draw_rosecurve_svg("h", "t", 32, 32, 28, 3, 2, 1);
  EXPECT_GT(shapetest::expect_svg_inks_like_raster("h", t, "rose"), 100);
}

}  // namespace
