// The line-figure modes: checks, integer rounding, the generator and one open stroke.
#include "runtime/generate/line_figures.h"

#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/shapes/figure_curves.h"

namespace {

// Draws recursive line figures as polylines: a command finds its target, checks the numbers,
// unshares the pixels, has a generator build the point list and strokes it. The five figures given
// by two ends or by a box go through two shared runners, while the Gosper curve and the snowflake
// follow the same steps themselves. The Levy C points are made here by recursion. The point list
// belongs to the command until the stroke is done and is then freed.
void levy_c_recurse(double ax, double ay, double bx, double by, int32_t level, IntPoint* points,
                    int32_t* count) {
  if (level <= 0) {
    // Only the start of each smallest segment is written, so a point shared by two segments
    // appears once and the caller has to add the final end. Coordinates stay doubles until here,
    // so rounding does not build up from level to level.
    points[(*count)++] = IntPoint{static_cast<int32_t>(std::llround(ax)), static_cast<int32_t>(std::llround(ay))};
    return;
  }
  // The apex of the right isosceles triangle over AB.
  double mx = (ax + bx) / 2 + (ay - by) / 2;
  // The apex is the midpoint plus half of AB turned a quarter: from (0, 0) to (10, 0) it is (5,
  // 5).
  double my = (ay + by) / 2 + (bx - ax) / 2;
  // The half from A goes first, so the points enter the list in the order the pen follows.
  levy_c_recurse(ax, ay, mx, my, level - 1, points, count);
  levy_c_recurse(mx, my, bx, by, level - 1, points, count);
}

void check_level(double level) {
  if (!gen_is_finite(level)) gen_fail_parameter("level", GenParamRule::kFinite);
}

int32_t rounded_level(double level) {
  // The sign is tested after rounding, so a slightly negative level that rounds to 0 is accepted.
  int32_t l = gen_round_to_int(level);
  if (l < 0) gen_fail_parameter("level", GenParamRule::kZeroOrMore);
  return l;
}

void check_above_zero(double v, const char* name) {
  if (!gen_is_finite(v) || v <= 0) gen_fail_parameter(name, GenParamRule::kAboveZero);
}

// The level's checks, then the target's buffer check and unsharing; the rounded level.
int32_t checked_level_then_unshare(const GenTarget& t, double level) {
  // Finiteness is settled before rounding, and both level checks come before the target is
  // touched.
  check_level(level);
  int32_t l = rounded_level(level);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  return l;
}

// Strokes the list open on the target, frees it and finishes the target.
void stroke_and_finish(const GenTarget& t, IntPoint* points, int32_t count) {
  gen_pen_stroke_open(t.array, t.width, t.height, points, count);
  mem_free(points);
  gen_finish_target(t);
}

using EndsGenerator = IntPoint* (*)(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*);
using BoxGenerator = IntPoint* (*)(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*);

void run_ends_figure(EndsGenerator generate, const char* word, const char* name, double x1,
                     double y1, double x2, double y2, double level) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x1) || !gen_is_finite(y1) || !gen_is_finite(x2) || !gen_is_finite(y2)) {
    rt_raise_error(kGenMsgFigureEnds);
  }
  // The ends are checked before the level, so when both are bad the error reported is the one
  // about the ends.
  int32_t l = checked_level_then_unshare(t, level);
  int32_t count = 0;
  IntPoint* points = generate(word, gen_round_to_int(x1), gen_round_to_int(y1),
                              gen_round_to_int(x2), gen_round_to_int(y2), l, &count);
  stroke_and_finish(t, points, count);
}

// Follows run_ends_figure with a corner and a size in place of two ends; the errors take the order
// corner, width, height, level.
void run_box_figure(BoxGenerator generate, const char* word, const char* name, double x,
                    double y, double width, double height, double level) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  check_above_zero(width, "width");
  check_above_zero(height, "height");
  int32_t l = checked_level_then_unshare(t, level);
  int32_t count = 0;
  IntPoint* points = generate(word, gen_round_to_int(x), gen_round_to_int(y),
                              gen_round_to_int(width), gen_round_to_int(height), l, &count);
  stroke_and_finish(t, points, count);
}

}  // namespace

IntPoint* gen_levy_c_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level, int32_t* count) {
  *count = 0;
  // The clamp comes before the shift below, since shifting by a negative count is undefined.
  if (level < 0) level = 0;
  if (level > kLevyCLevelCap) {
    level = kLevyCLevelCap;
    curve_note_level_cap(name != nullptr ? name : "LEVYC", kLevyCLevelCap);
  }
  // Each level doubles the segments, and a chain has one point more than it has segments: level 3
  // gives 9 points, the cap of 18 gives 262145. The recursion and the closing point fill the
  // buffer exactly, so a change to either must change this size too.
  int64_t n = (int64_t{1} << level) + 1;
  auto* points = static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(n)));
  levy_c_recurse(x1, y1, x2, y2, level, points, count);
  // The end is stored as given, without passing through the halving; at level 0 the list is just
  // the two ends.
  points[(*count)++] = IntPoint{x2, y2};
  return points;
}

void cmd_createimage_dragon(const char* name, double x1, double y1, double x2, double y2,
                            double level) {
  run_ends_figure(curve_dragon_points, "DRAGON", name, x1, y1, x2, y2, level);
}

void cmd_createimage_koch(const char* name, double x1, double y1, double x2, double y2,
                          double level) {
  run_ends_figure(curve_koch_points, "KOCH", name, x1, y1, x2, y2, level);
}

void cmd_createimage_levy_c(const char* name, double x1, double y1, double x2, double y2,
                            double level) {
  run_ends_figure(gen_levy_c_points, "LEVYC", name, x1, y1, x2, y2, level);
}

void cmd_createimage_hilbert(const char* name, double x, double y, double width, double height,
                             double level) {
  run_box_figure(curve_hilbert_points, "HILBERT", name, x, y, width, height, level);
}

void cmd_createimage_peano(const char* name, double x, double y, double width, double height,
                           double level) {
  run_box_figure(curve_peano_points, "PEANO", name, x, y, width, height, level);
}

void cmd_createimage_gosper(const char* name, double x, double y, double size, double level) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(x) || !gen_is_finite(y)) rt_raise_error(kGenMsgFigureCorner);
  check_above_zero(size, "size");
  int32_t l = checked_level_then_unshare(t, level);
  int32_t count = 0;
  // The size goes in unrounded, unlike the corner and unlike the sizes of the other figures.
  IntPoint* points = curve_gosper_points("GOSPER", gen_round_to_int(x), gen_round_to_int(y),
                                         size, l, &count);
  stroke_and_finish(t, points, count);
}

void cmd_createimage_koch_snowflake(const char* name, double cx, double cy, double size,
                                    double level) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(cx) || !gen_is_finite(cy)) rt_raise_error(kGenMsgFigureCentre);
  check_above_zero(size, "size");
  int32_t l = checked_level_then_unshare(t, level);
  int32_t count = 0;
  IntPoint* points = curve_koch_snowflake_points("KOCHSNOWFLAKE", gen_round_to_int(cx),
                                                 gen_round_to_int(cy), gen_round_to_int(size),
                                                 l, &count);
  stroke_and_finish(t, points, count);
}
