// The recursive line figures' point generators, in doubles rounded half away from zero.
#include "runtime/shapes/figure_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Builds the vertices of recursive line figures as newly allocated point lists. The generators
// clear *count, check their arguments, lower an excessive level and work out the exact list size
// before allocating it. Koch segments are written straight into that list, whereas the dragon and
// Gosper figures first walk in unit steps through a temporary buffer and are then fitted to the
// requested place. Hilbert and Peano compute a grid cell per point and stretch the grid over the
// box. Coordinates stay in doubles until the final rounding, so rounding errors do not build up
// through the recursion.
constexpr double kSin60 = 0.8660254037844386;
constexpr size_t kNoteBytes = 256;

// The figures as their texts name them.
constexpr CurveName kKoch{"KOCH", "コッホ曲線"};
constexpr CurveName kKochSnowflake{"KOCHSNOWFLAKE", "コッホ雪片"};
constexpr CurveName kDragon{"DRAGON", "ドラゴン曲線"};
constexpr CurveName kHilbert{"HILBERT", "ヒルベルト曲線"};
constexpr CurveName kPeano{"PEANO", "ペアノ曲線"};
constexpr CurveName kGosper{"GOSPER", "ゴスパー曲線"};

IntPoint rounded(double x, double y) {
  // Clamping first keeps llround and the narrowing cast in range, so a far point lands on the
  // int32 edge. Halves go away from zero: 4.5 becomes 5 and -4.5 becomes -5.
  return IntPoint{static_cast<int32_t>(std::llround(std::clamp(x, -2147483648.0, 2147483647.0))),
                  static_cast<int32_t>(std::llround(std::clamp(y, -2147483648.0, 2147483647.0)))};
}

IntPoint* new_points(int64_t n) {
  return static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(n)));
}

// The level checked (below 0 is fatal) and held at the cap with a note naming name, else
// the figure's own word.
int32_t checked_level(const char* name, const CurveName& figure, int32_t level, int32_t cap) {
  if (level < 0) rt_raise_errorf(kDrawMsgFigureLevel, figure.word, figure.japanese);
  if (level <= cap) return level;
  curve_note_level_cap(name != nullptr ? name : figure.word, cap);
  return cap;
}

// A size argument below 1 is fatal.
void check_size(const CurveName& figure, int32_t value, const char* argument) {
  if (value < 1) rt_raise_errorf(kDrawMsgFigurePositive, figure.word, argument, figure.japanese, argument);
}

// 4^level + 1, or 0 for a negative level or one past 2^28 on the way.
int64_t koch_point_count(int32_t level) {
  // The generators pass a level already held between 0 and the cap, so they never see the 0
  // result.
  if (level < 0) return 0;
  int64_t v = 1;
  for (int32_t i = 0; i < level; ++i) {
    // Tested before multiplying, so the largest power returned is 4^15 = 2^30; level 16 gives 0.
    if (v > 268435456) return 0;
    v *= 4;
  }
  return v + 1;
}

// Neighbouring segments share an end point, so only a segment with skip_first false writes its
// start. A call adds 4^level + 1 points then, and 4^level otherwise; list must have room, as
// nothing here checks it.
void koch_subdivide(double x0, double y0, double x1, double y1, int32_t level, IntPoint* list,
                    int32_t* count, bool skip_first) {
  double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
  double ax = x0 + dx, ay = y0 + dy;
  double bx = 2 * dx + x0, by = 2 * dy + y0;
  if (level <= 0) {
    if (!skip_first) list[(*count)++] = rounded(x0, y0);
    list[(*count)++] = rounded(x1, y1);
    return;
  }
  // The apex is the first third point plus the third-length step turned by 60 degrees, towards
  // smaller y for a segment running right. From (0, 0) to (9, 0) the step is (3, 0) and the apex
  // (4.5, -2.598), stored as (5, -3).
  double px = ax + 0.5 * dx + kSin60 * dy;
  double py = ay + 0.5 * dy - kSin60 * dx;
  // The four calls must run in path order, because the list is the drawing order. Just the first
  // child inherits skip_first; the others start where their predecessor ended.
  koch_subdivide(x0, y0, ax, ay, level - 1, list, count, skip_first);
  koch_subdivide(ax, ay, px, py, level - 1, list, count, true);
  koch_subdivide(px, py, bx, by, level - 1, list, count, true);
  koch_subdivide(bx, by, x1, y1, level - 1, list, count, true);
}

// Writes the 2^level - 1 turns in order: the half before the middle fold, the fold itself as sign,
// then the half after it. Level 2 gives 1, 1, -1 and level 3 gives 1, 1, -1, 1, 1, -1, -1.
void dragon_turns(int32_t level, int32_t* turns, int64_t* index, int64_t capacity, int32_t sign) {
  if (level <= 0) return;
  dragon_turns(level - 1, turns, index, capacity, 1);
  if (*index < capacity) turns[(*index)++] = sign;
  dragon_turns(level - 1, turns, index, capacity, -1);
}

// Turns the distance d along the curve into a cell, taking two bits of d per pass from the
// smallest quadrant to the largest. side must be a power of two. With side 2, d = 0 to 3 gives (0,
// 0), (0, 1), (1, 1), (1, 0).
void hilbert_d2xy(int64_t side, int64_t d, int64_t* x, int64_t* y) {
  int64_t hx = 0, hy = 0, t = d;
  for (int64_t s = 1; s < side; s *= 2) {
    int64_t rx = (t / 2) & 1;
    int64_t ry = (t ^ rx) & 1;
    // The part built so far is flipped and transposed so its ends meet the neighbouring quadrants.
    // This has to precede the offsets added below, which place it in the larger square.
    if (ry == 0) {
      if (rx == 1) {
        hx = s - 1 - hx;
        hy = s - 1 - hy;
      }
      std::swap(hx, hy);
    }
    hx += s * rx;
    hy += s * ry;
    t /= 4;
  }
  *x = hx;
  *y = hy;
}

constexpr double kGosperStepX[6] = {1, 0.5, -0.5, -1, -0.5, 0.5};
// Direction counts steps of 60 degrees; y is negative for 1 and 2, so a rising direction turns
// counter-clockwise where y grows downwards.
constexpr double kGosperStepY[6] = {0, -kSin60, -kSin60, 0, kSin60, kSin60};
// Both rules hold seven letters, which is why a walk of a given level has 7^level steps. A and B
// expand further, and the signs turn by one direction.
constexpr const char* kGosperRules[2] = {"A-B--B+A++AA+B-", "+A-BB--B-A++A+B"};

struct GosperWalk {
  double x = 0, y = 0;
  int32_t direction = 0;
  double* xs;
  double* ys;
  // Starts at 1 because the caller stores the origin as point 0 itself.
  int64_t count = 1;
  int64_t capacity;
};

void gosper_expand(int symbol, int32_t level, GosperWalk* w) {
  if (level <= 0) {
    w->x += kGosperStepX[w->direction % 6];
    w->y += kGosperStepY[w->direction % 6];
    if (w->count < w->capacity) {
      w->xs[w->count] = w->x;
      w->ys[w->count] = w->y;
    }
    // Counted even when the buffer is full, so the caller can detect a walk of the wrong length by
    // comparing count with the expected number.
    ++w->count;
    return;
  }
  for (const char* p = kGosperRules[symbol]; *p != '\0'; ++p) {
    if (*p == 'A') gosper_expand(0, level - 1, w);
    else if (*p == 'B') gosper_expand(1, level - 1, w);
    else if (*p == '+') w->direction = (w->direction + 1) % 6;
    else w->direction = (w->direction + 5) % 6;
  }
}

}  // namespace

void curve_note_level_cap(const char* name, int32_t cap) {
  char text[kNoteBytes];
  // snprintf cuts a long name to fit the buffer and still terminates the text.
  std::snprintf(text, sizeof text, kDrawNoteFigureLevel, name, cap, cap);
  log_note(text);
}

IntPoint* curve_koch_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level, int32_t* count) {
  *count = 0;
  level = checked_level(name, kKoch, level, kKochLevelCap);
  int64_t n = koch_point_count(level);
  IntPoint* list = new_points(n);
  // The coordinates widen to double here, so the differences taken inside cannot overflow int32.
  koch_subdivide(x1, y1, x2, y2, level, list, count, false);
  return list;
}

IntPoint* curve_koch_snowflake_points(const char* name, int32_t cx, int32_t cy, int32_t size,
                                      int32_t level, int32_t* count) {
  *count = 0;
  check_size(kKochSnowflake, size, "size");
  level = checked_level(name, kKochSnowflake, level, kKochLevelCap);
  int64_t n = koch_point_count(level);
  // Three edges of n points share two corners, which are stored once. Level 1 has n = 5 and needs
  // 13 points, the last repeating the first to close the outline.
  IntPoint* list = new_points(3 * n - 2);
  double h = size * kSin60;
  // The apex lies two thirds of the height above the centre and the base one third below, which
  // puts the centroid on (cx, cy). Going apex, right, left makes the bumps point outwards.
  double tx = cx, ty = cy - 2 * h / 3;
  double rx = cx + size / 2.0, ry = cy + h / 3;
  double lx = cx - size / 2.0, ly = cy + h / 3;
  koch_subdivide(tx, ty, rx, ry, level, list, count, false);
  koch_subdivide(rx, ry, lx, ly, level, list, count, true);
  koch_subdivide(lx, ly, tx, ty, level, list, count, true);
  return list;
}

IntPoint* curve_dragon_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t level, int32_t* count) {
  *count = 0;
  level = checked_level(name, kDragon, level, kDragonLevelCap);
  int64_t n = (int64_t{1} << level) + 1;
  int64_t* gx = static_cast<int64_t*>(mem_alloc(sizeof(int64_t) * 2 * static_cast<size_t>(n)));
  // Both coordinate arrays share one block, so freeing gx releases gy too.
  int64_t* gy = gx + n;
  // Level 0 is a single step without turns; the walk below then never reads the array.
  int32_t* turns = n - 2 > 0 ? static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * static_cast<size_t>(n - 2))) : nullptr;
  int64_t index = 0;
  dragon_turns(level, turns, &index, n - 2, 1);
  // The canonical walk on the integer grid, turning after every step but the last.
  int64_t hx = 1, hy = 0;
  gx[0] = gy[0] = 0;
  for (int64_t s = 0; s <= n - 2; ++s) {
    gx[s + 1] = gx[s] + hx;
    gy[s + 1] = gy[s] + hy;
    if (s < n - 2) {
      int64_t ox = hx;
      // A positive turn takes (1, 0) to (0, 1), a negative one to (0, -1). ox keeps the old hx,
      // which is overwritten before hy needs it.
      if (turns[s] > 0) {
        hx = -hy;
        hy = ox;
      } else {
        hx = hy;
        hy = -ox;
      }
    }
  }
  mem_free(turns);
  double ex = static_cast<double>(gx[n - 1]), ey = static_cast<double>(gy[n - 1]);
  double q = ex * ex + ey * ey;
  if (q <= 0) {
    mem_free(gx);
    rt_raise_error(kDrawMsgDragonEndpoint);
  }
  double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  // a and b are the rotation and scale that carry the grid end (ex, ey) onto (dx, dy). At level 1
  // the end is (1, 1); for a target 10 to the right, a = 5 and b = -5, so the middle point (1, 0)
  // lands at (5, -5).
  double a = (dx * ex + dy * ey) / q;
  double b = (dy * ex - dx * ey) / q;
  IntPoint* list = new_points(n);
  for (int64_t i = 0; i < n; ++i) {
    double px = static_cast<double>(gx[i]), py = static_cast<double>(gy[i]);
    list[i] = rounded(x1 + a * px - b * py, y1 + b * px + a * py);
  }
  mem_free(gx);
  *count = static_cast<int32_t>(n);
  return list;
}

IntPoint* curve_hilbert_points(const char* name, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t level, int32_t* count) {
  *count = 0;
  check_size(kHilbert, width, "width");
  check_size(kHilbert, height, "height");
  level = checked_level(name, kHilbert, level, kHilbertLevelCap);
  // A single cell would make side - 1 zero in the divisions below, so level 0 is answered
  // separately.
  if (level == 0) {
    IntPoint* one = new_points(1);
    one[0] = IntPoint{x, y};
    *count = 1;
    return one;
  }
  int64_t side = int64_t{1} << level;
  int64_t n = side * side;
  IntPoint* list = new_points(n);
  for (int64_t d = 0; d < n; ++d) {
    int64_t hx = 0, hy = 0;
    hilbert_d2xy(side, d, &hx, &hy);
    // Cells run from 0 to side - 1, so the outermost ones land exactly on x and x + width.
    list[d] = rounded(x + static_cast<double>(width) * static_cast<double>(hx) / static_cast<double>(side - 1),
                      y + static_cast<double>(height) * static_cast<double>(hy) / static_cast<double>(side - 1));
  }
  *count = static_cast<int32_t>(n);
  return list;
}

IntPoint* curve_peano_points(const char* name, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t level, int32_t* count) {
  *count = 0;
  check_size(kPeano, width, "width");
  check_size(kPeano, height, "height");
  level = checked_level(name, kPeano, level, kPeanoLevelCap);
  int64_t side = 1;
  for (int32_t i = 0; i < level; ++i) side *= 3;
  if (side == 1) {
    IntPoint* one = new_points(1);
    one[0] = IntPoint{x, y};
    *count = 1;
    return one;
  }
  IntPoint* list = new_points(side * side);
  int64_t k = 0;
  double last = static_cast<double>(side - 1);
  for (int64_t r = 0; r < side; ++r) {
    for (int64_t i = 0; i < side; ++i) {
      // Odd rows run backwards, so each row starts in the column where the previous one ended. At
      // level 1 the columns go 0, 1, 2, then 2, 1, 0.
      int64_t c = r % 2 == 0 ? i : side - 1 - i;
      list[k++] = rounded(x + static_cast<double>(width) * static_cast<double>(c) / last,
                          y + static_cast<double>(height) * static_cast<double>(r) / last);
    }
  }
  *count = static_cast<int32_t>(k);
  return list;
}

IntPoint* curve_gosper_points(const char* name, int32_t x, int32_t y, double size,
                              int32_t level, int32_t* count) {
  *count = 0;
  // The negated comparison also catches NaN.
  if (!(size > 0) || !std::isfinite(size)) {
    rt_raise_errorf(kDrawMsgCurvePositive, kGosper.word, "size", kGosper.japanese, "size");
  }
  level = checked_level(name, kGosper, level, kGosperLevelCap);
  int64_t m = 1;
  for (int32_t i = 0; i < level; ++i) m *= 7;
  GosperWalk w;
  w.capacity = m + 1;
  w.xs = static_cast<double*>(mem_alloc(sizeof(double) * 2 * static_cast<size_t>(m + 1)));
  w.ys = w.xs + m + 1;
  w.xs[0] = w.ys[0] = 0;
  gosper_expand(0, level, &w);
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int64_t i = 0; i < w.capacity; ++i) {
    min_x = std::min(min_x, w.xs[i]);
    max_x = std::max(max_x, w.xs[i]);
    min_y = std::min(min_y, w.ys[i]);
    max_y = std::max(max_y, w.ys[i]);
  }
  // The larger extent sets one scale for both axes, which keeps the proportions.
  double extent = std::max(max_x - min_x, max_y - min_y);
  if (w.count != m + 1) {
    mem_free(w.xs);
    rt_raise_error(kDrawMsgGosperPointCount);
  }
  if (extent <= 0) {
    mem_free(w.xs);
    rt_raise_error(kDrawMsgGosperExtent);
  }
  double k = size / extent;
  IntPoint* list = new_points(m + 1);
  // The walk's origin maps to (x, y), so this is the starting point, not the corner of the
  // bounding box. Level 0 with size 50 gives a line from (x, y) to (x + 50, y).
  for (int64_t i = 0; i <= m; ++i) list[i] = rounded(w.xs[i] * k + x, w.ys[i] * k + y);
  mem_free(w.xs);
  *count = static_cast<int32_t>(m + 1);
  return list;
}
