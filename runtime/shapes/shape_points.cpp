// The shape point generators (see shape_points.h).
#include "runtime/shapes/shape_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Turns circles, ellipses, boxes, rounded boxes, arcs and pies into ordered lists of rounded pixel
// points. A caller sizes a list with a capacity function, allocates it with shape_point_list_new
// and hands it to a generator, which appends points and reports how many it wrote. Circles,
// ellipses and arcs walk a sampled ring, while rounded boxes alternate straight sides with corner
// arcs once their radii are clamped. Angles are in degrees, and the sign of a sweep carries its
// direction. Nothing is remembered between calls.
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = kPi / 180.0;
// Angles and sweeps closer than this count as equal.
constexpr double kSweepEpsilon = 1e-12;
// Tolerance of the sweep's far end in the angle test.
constexpr double kSweepEndTolerance = 1e-9;

// A point count worked out in 64 bits; a count no list can hold is the point list's
// refusal, never an allocation of a wrapped or saturated size.
int32_t checked_points(uint64_t points) {
  uint64_t bytes = 0;
  // Two limits apply: the count must fit the int32_t it is returned as, and its size in bytes must
  // not overflow. The byte total itself is not used further.
  if (points > static_cast<uint64_t>(INT32_MAX) ||
      mem_mul_overflows(points, sizeof(IntPoint), &bytes)) {
    rt_raise_error(kDrawMsgCurveOutOfMemory);
  }
  return static_cast<int32_t>(points);
}

// a * m + c in 64 bits without overflow (a, m, c non-negative).
uint64_t mul_add(uint64_t a, uint64_t m, uint64_t c) {
  uint64_t product = 0, sum = 0;
  if (mem_mul_overflows(a, m, &product) || mem_add_overflows(product, c, &sum)) {
    rt_raise_error(kDrawMsgCurveOutOfMemory);
  }
  return sum;
}

// A plain cast would turn -1 into a huge unsigned count and end in the out-of-memory error, so
// negative sizes count as zero.
uint64_t non_negative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

}  // namespace

int32_t shape_corner_segments(int32_t rx, int32_t ry) {
  // The product is taken in 64 bits because four times a radius above 536870911 no longer fits 32;
  // only then is it clamped. Radius 0 gives 4 segments, radius 10 gives 40.
  return num_clamp_int32(std::max<int64_t>(4, 4 * static_cast<int64_t>(std::max(rx, ry))));
}

// --- Capacities -------------------------------------------------------------------------------

int32_t shape_circle_capacity(int32_t r) { return checked_points(mul_add(non_negative(r), 16, 32)); }

int32_t shape_ellipse_capacity(int32_t w, int32_t h) {
  return checked_points(mul_add(non_negative(std::max(w, h)), 16, 64));
}

int32_t shape_arc_capacity(int32_t r) {
  // Leaving early also keeps a negative radius away from the unsigned cast below.
  if (r < 1) return 4;
  return checked_points(mul_add(static_cast<uint64_t>(r), 128, 16));
}

int32_t shape_roundrect_capacity(int32_t w, int32_t h, int32_t rx, int32_t ry) {
  // The same clamp as in the generators, on this function's own copies, so the count follows the
  // radii really drawn and not oversized requests.
  shape_clamp_corner_radii(w, h, &rx, &ry);
  // A 10 x 6 box with radii 2 gives 2 * 16 + 8 = 40 for the sides and (8 + 1) * 4 = 36 for the
  // arcs, 76 in all.
  const uint64_t sides = mul_add(non_negative(w) + non_negative(h), 2, 8);
  const uint64_t arcs = mul_add(static_cast<uint64_t>(shape_corner_segments(rx, ry)) + 1, 4, 0);
  // Multiplying by 1 makes this a checked addition.
  return checked_points(mul_add(sides, 1, arcs));
}

int32_t shape_roundrect_user_capacity(int32_t w, int32_t h, int32_t rx, int32_t ry) {
  shape_clamp_corner_radii(w, h, &rx, &ry);
  // Two points per side, n + 1 per corner arc and the close; the corner list of five points
  // when no radius is left.
  constexpr uint64_t kSidePointsAndClose = 9;
  // Width and height matter only through the clamp: radii 2 give 9 * 4 + 9 = 45 points for a 10 x
  // 6 box and for a 1000 x 600 one.
  const uint64_t arcs = static_cast<uint64_t>(shape_corner_segments(rx, ry)) + 1;
  return checked_points(mul_add(arcs, 4, kSidePointsAndClose));
}

IntPoint* shape_point_list_new(int32_t capacity) {
  return rt::allocator<IntPoint>().allocate(static_cast<size_t>(std::max(capacity, 1)));
}

// --- Circles and ellipses ---------------------------------------------------------------------

int32_t shape_circle_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                            IntPoint* list, int32_t capacity) {
  if (!list || capacity <= 0 || r < 0) return 0;
  int32_t count = 0;
  if (r == 0) {
    curve_add_transformed_point(target, list, &count, cx, cy);
    return count;
  }
  ShapeRing ring = shape_circle_ring_samples(target, cx, cy, r);
  // A ring of n segments is walked from 0 to n, which is n + 1 points, and the close may add one
  // more, hence the two places held back.
  if (ring.n + 2 > capacity) ring.n = static_cast<int64_t>(capacity) - 2;
  // This minimum comes after the cap and wins over it: four segments can write five points and a
  // close, which is why the list must hold six.
  if (ring.n < 4) ring.n = 4;
  for (int64_t i = 0; i <= ring.n; ++i) {
    const IntPoint p = shape_ring_point(ring, i);
    curve_add_point_unique(list, &count, p.x, p.y);
  }
  // Rounding can leave the last sample on another pixel than the first, so the ring is closed by
  // hand. A ring that shrank to one pixel stays a single point.
  if (count > 1 && (list[0].x != list[count - 1].x || list[0].y != list[count - 1].y)) {
    list[count++] = list[0];
  }
  return count;
}

void shape_ellipse_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w, int32_t h,
                          IntPoint* list, int32_t* count) {
  int32_t written = 0;
  if (list && w >= 1 && h >= 1) {
    if (w == 1 && h == 1) {
      curve_add_transformed_point(target, list, &written, x, y);
    } else {
      const ShapeRing ring = shape_ellipse_ring_samples(target, x, y, w, h);
      for (int64_t i = 0; i <= ring.n; ++i) {
        const IntPoint p = shape_ring_point(ring, i);
        curve_add_point_unique(list, &written, p.x, p.y);
      }
      if (written > 1 && (list[0].x != list[written - 1].x || list[0].y != list[written - 1].y)) {
        list[written++] = list[0];
      }
    }
  }
  if (count) *count = written;
}

// --- Rectangles ---------------------------------------------------------------------------------

void shape_rect_corner_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                              int32_t h, IntPoint* list, int32_t* count) {
  int32_t written = 0;
  if (list && w > 0 && h > 0) {
    // Worked out in double, since x + w - 1 can pass the 32-bit range. The far edge is inclusive:
    // x = 10 and w = 5 end at 14.
    const double right = static_cast<double>(x) + w - 1;
    const double bottom = static_cast<double>(y) + h - 1;
    curve_add_transformed_point(target, list, &written, x, y);
    curve_add_transformed_point(target, list, &written, right, y);
    curve_add_transformed_point(target, list, &written, right, bottom);
    curve_add_transformed_point(target, list, &written, x, bottom);
    curve_add_transformed_point(target, list, &written, x, y);
  }
  if (count) *count = written;
}

void shape_clamp_corner_radii(int32_t width, int32_t height, int32_t* rx, int32_t* ry) {
  if (!rx || !ry) return;
  if (*rx < 0) *rx = 0;
  if (*ry < 0) *ry = 0;
  if (width <= 0 || height <= 0) {
    *rx = *ry = 0;
    return;
  }
  *rx = std::min(*rx, width / 2);
  *ry = std::min(*ry, height / 2);
}

void shape_arc_pixel_points(IntPoint* list, int32_t* count, int32_t cx, int32_t cy, int32_t rx,
                            int32_t ry, double start, double end, int32_t n) {
  if (!list || !count || (rx <= 0 && ry <= 0)) return;
  if (n < 1) n = 1;
  // The 64-bit index matters when n is INT32_MAX, which the saturated segment count can reach: a
  // 32-bit i could not get past n to end the loop.
  for (int64_t i = 0; i <= n; ++i) {
    // From -90 to 0 with n = 4, i = 2 gives -45 degrees; with both radii 2 that rounds to (cx + 1,
    // cy - 1), up and right on a screen whose y grows downwards.
    const double a = (start + (end - start) * static_cast<double>(i) / n) * kDegreesToRadians;
    curve_add_point_unique(list, count, num_round_int32(cx + rx * std::cos(a)),
                           num_round_int32(cy + ry * std::sin(a)));
  }
}

void shape_arc_user_points(const ArrayDesc* target, IntPoint* list, int32_t* count, double cx,
                           double cy, double rx, double ry, double start, double end,
                           int32_t n) {
  // Written as negated comparisons so that NaN radii are turned away too.
  if (!list || !count || (!(rx > 0) && !(ry > 0))) return;
  if (n < 1) n = 1;
  for (int64_t i = 0; i <= n; ++i) {
    const double a = (start + (end - start) * static_cast<double>(i) / n) * kDegreesToRadians;
    curve_add_transformed_point(target, list, count, cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
}

namespace {

// The rounded pixel list with each side's run of pixels listed whole, or by its two ends.
void roundrect_pixel_list(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry,
                          bool run_ends, IntPoint* list, int32_t* count) {
  if (!list || !count) return;
  *count = 0;
  if (bw <= 0 || bh <= 0) return;
  shape_clamp_corner_radii(bw, bh, &rx, &ry);
  // Edges are kept in 64 bits so that a box near the end of the int32_t range does not wrap;
  // coordinates are clamped only when they are added.
  const int64_t left = bx, top = by;
  const int64_t right = left + bw - 1, bottom = top + bh - 1;
  const int32_t n = shape_corner_segments(rx, ry);
  auto add = [&](int64_t px, int64_t py) {
    curve_add_point_unique(list, count, num_clamp_int32(px), num_clamp_int32(py));
  };
  auto arc = [&](int64_t ax, int64_t ay, double from, double to) {
    shape_arc_pixel_points(list, count, num_clamp_int32(ax), num_clamp_int32(ay), rx, ry, from,
                           to, n);
  };
  // The run from a to b (a step of +1 or -1) along a row (row true) or a column.
  auto run = [&](int64_t a, int64_t b, int64_t fixed, bool row) {
    const int64_t step = a <= b ? 1 : -1;
    // The exit test sits after the append, so both ends are listed and a run with a equal to b
    // gives one pixel.
    for (int64_t v = a;; v += step) {
      if (row) {
        add(v, fixed);
      } else {
        add(fixed, v);
      }
      if (v == b) break;
      // Jumps to just before b, and the loop's own step then lands on it: a run from 3 to 8 lists
      // 3, sets v to 7 and next lists 8.
      if (run_ends) v = b - step;
    }
  };
  // Two full half-width radii can leave no straight part: with bw = 10 and rx = 5 the run would go
  // from left + 5 to left + 4, so it is skipped and the arcs meet directly. With bw = 11 one pixel
  // remains.
  if (left + rx <= right - rx) run(left + rx, right - rx, top, true);
  arc(right - rx, top + ry, -90, 0);
  if (top + ry <= bottom - ry) run(top + ry, bottom - ry, right, false);
  arc(right - rx, bottom - ry, 0, 90);
  if (right - rx >= left + rx) run(right - rx, left + rx, bottom, true);
  arc(left + rx, bottom - ry, 90, 180);
  if (bottom - ry >= top + ry) run(bottom - ry, top + ry, left, false);
  arc(left + rx, top + ry, 180, 270);
  // Closes through the unique append, so a box of one pixel is not listed twice.
  if (*count > 0) add(list[0].x, list[0].y);
}

}  // namespace

void shape_roundrect_pixel_points(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx,
                                  int32_t ry, IntPoint* list, int32_t* count) {
  roundrect_pixel_list(bx, by, bw, bh, rx, ry, false, list, count);
}

void shape_roundrect_pixel_outline(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx,
                                   int32_t ry, IntPoint* list, int32_t* count) {
  roundrect_pixel_list(bx, by, bw, bh, rx, ry, true, list, count);
}

void shape_roundrect_user_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                                 int32_t h, int32_t rx, int32_t ry, IntPoint* list,
                                 int32_t* count) {
  if (!list || !count) return;
  *count = 0;
  if (w <= 0 || h <= 0) return;
  shape_clamp_corner_radii(w, h, &rx, &ry);
  // Tested after the clamp, which can itself remove both radii, as in a 1 x 1 box. With one radius
  // left the arcs are still sampled.
  if (rx <= 0 && ry <= 0) {
    shape_rect_corner_points(target, x, y, w, h, list, count);
    return;
  }
  const double left = x, top = y;
  const double right = left + w - 1, bottom = top + h - 1;
  const int32_t n = shape_corner_segments(rx, ry);
  auto add = [&](double px, double py) { curve_add_transformed_point(target, list, count, px, py); };
  auto arc = [&](double ax, double ay, double from, double to) {
    shape_arc_user_points(target, list, count, ax, ay, rx, ry, from, to, n);
  };
  add(left + rx, top);
  add(right - rx, top);
  arc(right - rx, top + ry, -90, 0);
  add(right, top + ry);
  add(right, bottom - ry);
  arc(right - rx, bottom - ry, 0, 90);
  add(right - rx, bottom);
  add(left + rx, bottom);
  arc(left + rx, bottom - ry, 90, 180);
  add(left, bottom - ry);
  add(left, top + ry);
  arc(left + rx, top + ry, 180, 270);
  // The first point is already in pixels, so it is appended directly; going through add would
  // transform it a second time.
  if (*count > 0) curve_add_point_unique(list, count, list[0].x, list[0].y);
}

// --- Arcs and pies ----------------------------------------------------------------------------

double shape_normalize_degrees(double angle) {
  // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 below, while 450 gives 90
  // at once.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  return a;
}

int32_t shape_arc_direction(const ArrayDesc* target, const char* dir) {
  const bool math = target && draw_is_math_mode(&target->draw);
  if (!dir || !*dir || text_ascii_equal_nocase(dir, "CW") || std::strcmp(dir, "時計回り") == 0) {
    return math ? -1 : 1;
  }
  if (text_ascii_equal_nocase(dir, "CCW") || std::strcmp(dir, "反時計回り") == 0) return math ? 1 : -1;
  rt_raise_error(kDrawMsgArcDirection);
}

double shape_arc_span(const ArrayDesc* target, double start, double end, const char* dir) {
  // Resolved before the early returns so that an unknown word raises its error even when the sweep
  // is empty.
  const int32_t d = shape_arc_direction(target, dir);
  // A start or end that is not a finite angle gives no sweep at all.
  if (!std::isfinite(start) || !std::isfinite(end)) return 0;
  const double s = shape_normalize_degrees(start);
  const double e = shape_normalize_degrees(end);
  // The reduced angles are compared as well, so 0 to 360 counts as no sweep, not as a full turn.
  if (std::fabs(start - end) < kSweepEpsilon || std::fabs(e - s) < kSweepEpsilon) return 0;
  // From 350 to 10 the difference is -340: growing angles turn it into 20, falling ones keep it.
  // From 10 to 350 it is 340, or -20 when falling.
  double span = e - s;
  if (d < 0) {
    while (span > 0) span -= 360.0;
  } else {
    while (span < 0) span += 360.0;
  }
  return span;
}

bool shape_angle_in_sweep(const ArrayDesc* /*target*/, double start, double span, double angle) {
  const double s = shape_normalize_degrees(start);
  // Measures how far the angle lies from the start in the sweep's own direction. With start 350,
  // span 20 and angle 5 the offset is -345, brought up to 15, which is inside.
  double e = shape_normalize_degrees(angle) - s;
  if (span >= 0) {
    while (e < 0) e += 360.0;
    return e <= span + kSweepEndTolerance;
  }
  while (e > 0) e -= 360.0;
  return e >= span - kSweepEndTolerance;
}

IntPoint shape_circle_point(int32_t cx, int32_t cy, int32_t r, double degrees) {
  const double a = degrees * kDegreesToRadians;
  return {num_round_int32(cx + r * std::cos(a)), num_round_int32(cy + r * std::sin(a))};
}

int32_t shape_arc_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                         double start, double end, const char* dir, int32_t pie,
                         IntPoint* list, int32_t capacity) {
  if (!list || capacity <= 0 || r < 0) return 0;
  // Comes before the radius test, so a bad direction word is reported for a zero radius too.
  const double span = shape_arc_span(target, start, end, dir);
  const DrawState* state = target ? &target->draw : nullptr;
  int32_t count = 0;
  IntPoint q{cx, cy};
  draw_user_to_pixel(state, cx, cy, &q.x, &q.y);
  // Precedes the empty-sweep test, so a zero radius yields its centre even when both angles are
  // equal.
  if (r == 0) {
    list[count++] = q;
    return count;
  }
  if (std::fabs(span) < kSweepEpsilon) return 0;
  if (pie) curve_add_point_unique(list, &count, q.x, q.y);
  // The ring is not cut to capacity, so the list must be sized by shape_arc_capacity. A sweep
  // below 360 degrees at r = 10 needs at most 450 segments, or 453 points with both pie centres,
  // against 1296.
  const ShapeRing ring = shape_arc_ring_samples(target, cx, cy, r, start, span);
  for (int64_t i = 0; i <= ring.n; ++i) {
    const IntPoint pixel = shape_ring_point(ring, i);
    curve_add_point_unique(list, &count, pixel.x, pixel.y);
  }
  // Ends a pie where it began, giving the two straight edges; an arc stays open.
  if (pie) curve_add_point_unique(list, &count, q.x, q.y);
  return count;
}
