// BERNOULLI and the separated-run forms: the generator's runs and separators, the run
// iterator, the raster, point-array (NULL pairs between runs) and SVG (one polyline per
// run) forms, empty ranges that never look at the target, the separator clamp, the checks.
#include "runtime/shapes/bernoulli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/shapes/point_runs.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::element_keys;
using shapetest::hash_text;
using Points = std::vector<std::pair<int32_t, int32_t>>;
using Bernoulli = orvtest::RuntimeWorkDirTest;
using BernoulliDeath = orvtest::RuntimeWorkDirTest;

// Marks a gap in a point list: the pair {S, S} stands between two runs and is not a point to draw.
constexpr int32_t S = kCurveRunSeparator;

// Runs the generator without a target and copies its list into a vector, so that tests can compare
// whole curves with ==. The list belongs to the caller and is released with mem_free once copied;
// n is the number of entries, separators included.
Points generate(double cx, double cy, double a, double scale, double start, double end, double step, double aa = 1) {
  int32_t n = -1;
  IntPoint* list = curve_bernoulli_points(nullptr, cx, cy, a, scale, start, end, step, aa, &n);
  Points out;
  for (int32_t i = 0; i < n; ++i) out.emplace_back(list[i].x, list[i].y);
  mem_free(list);
  return out;
}

// Collects the index ranges the iterator reports. The position carries the walk from one call to
// the next, so it must start at 0 and be left alone between calls. Each range is half open: start
// is the run's first point, end is one past its last.
std::vector<std::pair<int32_t, int32_t>> runs(const Points& p) {
  std::vector<IntPoint> list;
  for (auto [x, y] : p) list.push_back({x, y});
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t position = 0, start = -1, end = -1;
  while (curve_next_point_run(list.data(), static_cast<int32_t>(list.size()), S, &position, &start, &end)) {
    out.emplace_back(start, end);
  }
  // After the call that finds no further run the position must stand at the end of the list, so
  // trailing separators are consumed too.
  EXPECT_EQ(position, static_cast<int32_t>(list.size()));
  return out;
}

TEST_F(Bernoulli, RunIterator) {
  // Points sit at 0, 3 and 4, separators at 1, 2 and 5. The runs are therefore {0, 1} and {3, 5},
  // and the two neighbouring separators yield no empty run between them.
  const Points p = {{1, 1}, {S, S}, {S, S}, {2, 2}, {3, 3}, {S, S}};
  EXPECT_EQ(runs(p), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 5}}));
  EXPECT_TRUE(runs({{S, S}, {S, S}}).empty());
  int32_t position = 0;
  // A null list gives no run even with a count of 3, and the range outputs may then be null.
  EXPECT_EQ(curve_next_point_run(nullptr, 3, S, &position, nullptr, nullptr), 0);
}

TEST_F(Bernoulli, ThreeRunsOverAFullTurn) {
  // The radius needs cos(2t) >= 0, which holds for 0..45, 135..225 and 315..360 degrees. The lobe
  // around 0 degrees is thus split between the first and last runs, and the left lobe is the
  // middle one.
  const Points p = generate(100, 60, 100, 1, 0, 360, 1);
  const auto r = runs(p);
  ASSERT_EQ(r.size(), 3u);
  // The runs start and end on the lobes' tips and on the centre.
  EXPECT_EQ(p.front(), (std::pair{200, 60}));
  // The end index is exclusive, so the run's last point is one before it.
  EXPECT_EQ(p[r[0].second - 1], (std::pair{100, 60}));
  EXPECT_EQ(p[r[1].first], (std::pair{100, 60}));
  EXPECT_EQ(p[r[1].second - 1], (std::pair{100, 60}));
  EXPECT_EQ(p[r[2].first], (std::pair{100, 60}));
  EXPECT_EQ(p.back(), (std::pair{200, 60}));
  // Each sample against the formula, y growing downwards: t = 30 lies in the first run.
  const double th = 3.141592653589793 * 30 / 180;
  // Here cos(60 degrees) is 0.5, so rho is about 70.71 and the sample rounds to (161, 95). With a
  // step of 1 from 0, index 30 is the sample at 30 degrees.
  const double rho = 100 * std::sqrt(std::cos(2 * th));
  EXPECT_EQ(p[30], (std::pair{static_cast<int32_t>(std::round(rho * std::cos(th) + 100)),
                              static_cast<int32_t>(std::round(rho * std::sin(th) + 60))}));
  // Negative a and scale draw the same curve.
  EXPECT_EQ(generate(100, 60, -100, -1, 0, 360, 1), p);
}

TEST_F(Bernoulli, Forms) {
  ArrayDesc* t = screen_filled("t", 210, 120, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_bernoulli("t", 100, 60, 100, 1, 0, 360, 1, 1);
  EXPECT_EQ(pixel(t, 100, 60).r, 0);
  EXPECT_EQ(pixel(t, 200, 60).r, 0);
  // The left lobe's tip, at 180 degrees: 100 - 100 = 0.
  EXPECT_EQ(pixel(t, 0, 60).r, 0);
  // Straight above the centre, in the gap from 45 to 135 degrees, so no stroke may cross here.
  EXPECT_EQ(pixel(t, 100, 20).r, 255);

  cmd_draw_bernoulli_array("p", "t", 100, 60, 100, 1, 0, 360, 1, 1);
  const ArrayDesc* a = array_find("p");
  std::vector<int64_t> nulls;
  for (int32_t i = 0; i < a->used_count; ++i) {
    if (rt_is_null(array_slot_number(a, i))) nulls.push_back(i);
  }
  ASSERT_EQ(nulls.size(), 4u);  // two NULL pairs, neither first nor last
  EXPECT_EQ(nulls[1], nulls[0] + 1);
  EXPECT_EQ(nulls[3], nulls[2] + 1);
  // Coordinates alternate x, y, so an even index shows that the NULL pair replaces a whole point
  // and later pairs stay aligned.
  EXPECT_EQ(nulls[0] % 2, 0);
  EXPECT_GT(nulls[0], 0);
  EXPECT_LT(nulls[3], a->used_count - 1);
  // The NULL slots count as elements as well.
  EXPECT_EQ(array_element_count(a), a->used_count);
  EXPECT_EQ(array_slot_number(a, 0), 200);
  EXPECT_EQ(array_slot_number(a, 1), 60);

  cmd_draw_bernoulli_svg("h", "t", 100, 60, 100, 1, 0, 360, 1, 1);
  EXPECT_EQ(element_keys("h"), (std::vector<std::string>{"000000000001", "000000000002", "000000000003"}));
  for (const char* k : {"000000000001", "000000000002", "000000000003"}) {
    EXPECT_EQ(hash_text("h", k).rfind("<polyline points=\"", 0), 0u) << k;
  }
  // The middle run starts at the centre, where the curve resumes at 135 degrees.
  EXPECT_EQ(hash_text("h", "000000000002").rfind("<polyline points=\"100,60 ", 0), 0u);
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "210");
}

TEST_F(Bernoulli, EmptyAndSinglePointRuns) {
  // 50..130 lies wholly in a gap: no list, and the raster form never looks at the target.
  EXPECT_TRUE(generate(0, 0, 100, 1, 50, 130, 1).empty());
  cmd_draw_bernoulli("no such array", 0, 0, 100, 1, 50, 130, 1, 1);
  screen_filled("t", 20, 20, 255, 255, 255, 255);
  // With an existing target the array form leaves an empty array, and the SVG form below adds no
  // element but still records the canvas size.
  cmd_draw_bernoulli_array("p", "t", 0, 0, 100, 1, 50, 130, 1, 1);
  EXPECT_EQ(array_find("p")->used_count, 0);
  cmd_draw_bernoulli_svg("h", "t", 0, 0, 100, 1, 50, 130, 1, 1);
  EXPECT_TRUE(element_keys("h").empty());
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "20");
  // scale 0: the centre three times between separators, drawn as nothing.
  EXPECT_EQ(generate(5, 5, 100, 0, 0, 360, 1), (Points{{5, 5}, {S, S}, {5, 5}, {S, S}, {5, 5}}));
  // Equal neighbouring samples merge, which is why each run above is a single point. Such a run
  // has no segment, and the raster, array and SVG forms all leave it out.
  ArrayDesc* t = screen_filled("u", 10, 10, 255, 255, 255, 255);
  cmd_draw_bernoulli("u", 5, 5, 100, 0, 0, 360, 1, 1);
  EXPECT_EQ(pixel(t, 5, 5).r, 255);
  cmd_draw_bernoulli_array("p", "u", 5, 5, 100, 0, 0, 360, 1, 1);
  EXPECT_EQ(array_find("p")->used_count, 0);
  cmd_draw_bernoulli_svg("g", "u", 5, 5, 100, 0, 0, 360, 1, 1);
  EXPECT_TRUE(element_keys("g").empty());
}

TEST_F(Bernoulli, AaSamplesDenserAndNotesAboveEight) {
  // The aa value divides the step: 0..40 by 4 gives 11 samples, and by 4 / 4 = 1 gives 41. The
  // large a keeps neighbouring samples on different pixels, so none merge and the counts are
  // exact.
  const Points one = generate(0, 0, 1000, 1, 0, 40, 4, 1);
  const Points four = generate(0, 0, 1000, 1, 0, 40, 4, 4);
  EXPECT_EQ(one.size(), 11u);
  EXPECT_EQ(four.size(), 41u);
  // An aa of 20 is taken as 8, so the step is 8 / 8 = 1 and there are 41 samples again; dividing
  // by 20 would give 101.
  EXPECT_EQ(generate(0, 0, 1000, 1, 0, 40, 8, 20).size(), 41u);
  // The exact text also shows that the calls with aa 1 and 4 wrote no note.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"BERNOULLI\") の AA は 8 までを推奨します。このため 8 扱いで処理しました。\n");
}

// A sample rounding to -2147483648 would read as a separator: it takes -2147483647.
TEST_F(Bernoulli, NoSampleReadsAsASeparator) {
  // Scale 0 puts the one sample exactly on the centre, whose coordinates equal the separator's.
  EXPECT_EQ(generate(-2147483648.0, -2147483648.0, 1, 0, 0, 0, 1), (Points{{-2147483647, -2147483647}}));
  ArrayDesc* t = screen_filled("t", 4, 4, 255, 255, 255, 255);
  // The translation takes x = -1 to -2147483648, which must be moved up by one, and x = 2 to
  // -2147483645, which stays. The separator between them has to pass through untranslated.
  cmd_draw_translate("t", -2147483647, 0);
  const IntPoint in[3] = {{-1, 0}, {S, S}, {2, 2}};
  IntPoint out[3];
  curve_runs_to_pixels(t, in, 3, S, out);
  EXPECT_EQ(out[0].x, -2147483647);
  EXPECT_EQ(out[1].x, S);
  EXPECT_EQ(out[2].x, -2147483645);
}

TEST_F(BernoulliDeath, Checks) {
  // NaN stands for a NULL argument here and, like an infinity, is refused.
  const double null = std::nan("");
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { cmd_draw_bernoulli("missing", null, 0, 1, 1, 0, 1, 1, 1); },
       "DRAW BERNOULLI failed: cx and cy must be finite numbers / 【DRAW】ベルヌーイ曲線の cx, cy には有限の数値を指定してください。"},
      {[&] { cmd_draw_bernoulli_array("r", "missing", 0, 0, INFINITY, 1, 0, 1, 1, 1); },
       "DRAW BERNOULLI failed: a must be a finite number / 【DRAW】ベルヌーイ曲線の a には有限の数値を指定してください。"},
      {[&] { cmd_draw_bernoulli_svg("h", "missing", 0, 0, 1, null, 0, 1, 1, 1); },
       "DRAW BERNOULLI failed: scale must be a finite number / 【DRAW】ベルヌーイ曲線の scale には有限の数値を指定してください。"},
      {[&] { cmd_draw_bernoulli("missing", 0, 0, 1, 1, null, 1, 1, 1); },
       "DRAW BERNOULLI failed: startDeg must be a finite number / 【DRAW】ベルヌーイ曲線の startDeg には有限の数値を指定してください。"},
      {[&] { cmd_draw_bernoulli("missing", 0, 0, 1, 1, 0, -INFINITY, 1, 1); },
       "DRAW BERNOULLI failed: endDeg must be a finite number / 【DRAW】ベルヌーイ曲線の endDeg には有限の数値を指定してください。"},
      {[&] { cmd_draw_bernoulli("missing", 0, 0, 1, 1, 0, 1, null, 1); },
       "DRAW BERNOULLI failed: stepDeg must not be zero / 【DRAW】ベルヌーイ曲線の stepDeg には 0 以外の有限値を指定してください。"},
      {[&] { cmd_draw_bernoulli("missing", 0, 0, 1, 1, 0, 1, 1, -1); },
       "DRAW BERNOULLI failed: aa must be greater than zero / 【DRAW】ベルヌーイ曲線の AA は 0 より大きい有限値を指定してください。"},
  };
  // The target named in these calls does not exist, yet the message is about the argument: the
  // arguments are checked before the target is looked up. Each call runs in a child process, as a
  // failed check ends the program with code 1.
  for (const Case& c : cases) {
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), orvtest::exact(c.message)) << c.message;
  }
  int32_t n = 0;
  // 360 / 1e-9 is 3.6e11 samples, far beyond an int32 count, so the call stops with the size
  // error.
  EXPECT_EXIT(curve_bernoulli_points(nullptr, 0, 0, 1, 1, 0, 360, 1e-9, 1, &n), ::testing::ExitedWithCode(1),
              "Memory allocation size overflow");
  // With valid arguments and a range that has points, the missing target is what stops the call.
  EXPECT_EXIT(cmd_draw_bernoulli_array("r", "missing", 0, 0, 1, 1, 0, 1, 1, 1), ::testing::ExitedWithCode(1),
              "Array not found");
}

}  // namespace
