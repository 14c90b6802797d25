// The parametric curves: the checks they share, the factor from aa, the angle sweep, the
// point list and the stroke, direct or through the supersampling canvas.
#include "runtime/generate/param_curves.h"

#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/shapes/point_runs.h"
#include "runtime/shapes/polyline_aa.h"

namespace {

// Draws parametric curves as polylines into an existing array. Each command looks up its target,
// checks its parameters and fills a CurveSpec; run_curve then turns aa into a factor, prepares the
// target and hands over to stroke_curve. There a sweep of angles is planned and sampled into a
// point list, which is stroked directly at factor 1 or at a finer resolution otherwise. The
// lemniscate differs: its list is split into runs by separators and always goes through the
// antialiasing routines. Point lists belong to whoever called the sampler and are freed after the
// stroke.
constexpr int32_t kMaxAaFactor = 8;
// Capacity of the lemniscate's growing list beyond the sample estimate, and its least.
constexpr int64_t kLemniscateSpare = 8;

// These kinds always sweep 0 to 360 degrees; the start and end in their CurveSpec are not read by
// the planner.
bool full_turn(CurveKind kind) {
  return kind == CurveKind::kLissajous || kind == CurveKind::kRose;
}

// The sweep of one call: first angle, last angle, signed step and the unsigned one.
struct Sweep {
  double start, end, step, s;
  bool ascending;
  double span;
};

Sweep plan_sweep(const CurveSpec& c, int32_t n) {
  Sweep w{};
  if (full_turn(c.kind)) {
    w.s = c.stepDeg / n;
    // The negated test also catches NaN, and a quotient that underflowed to 0 falls back to the
    // undivided step.
    if (!(w.s > 0)) w.s = c.stepDeg;
    w.start = 0;
    w.end = 360;
    w.ascending = true;
    w.span = 360;
  } else {
    double step = std::fabs(c.stepDeg);
    w.s = step / n;
    if (!(w.s > 0)) w.s = step;
    // The commands refuse a zero step, but gen_curve_sample can be called without those checks; a
    // step of 1 keeps the sweep moving and span / s defined.
    if (!(w.s > 0)) w.s = 1;
    w.start = c.startDeg;
    w.end = c.endDeg;
    w.ascending = c.endDeg >= c.startDeg;
    w.span = std::fabs(c.endDeg - c.startDeg);
  }
  w.step = w.ascending ? w.s : -w.s;
  return w;
}

// Half a step of tolerance stops rounding error from losing the end point. It also permits a small
// overshoot: from 0 to 360 by 100, the sample at 400 is taken because the limit is 410, while by 7
// the sweep stops at 357, since 364 exceeds 363.5.
bool in_sweep(const Sweep& w, double theta) {
  return w.ascending ? theta <= w.end + w.s / 2 : theta >= w.end - w.s / 2;
}

// A growing point list in tracked memory.
struct PointList {
  IntPoint* points = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  void reserve_one() {
    // Growth happens one slot early: with capacity 8 and 7 points the list already doubles to 16.
    if (count + 1 < capacity) return;
    // Doubling in double lets the count check see the true value before it is narrowed to an
    // integer.
    int32_t grown = gen_check_point_count(static_cast<double>(capacity) * 2);
    points = static_cast<IntPoint*>(mem_realloc(points, sizeof(IntPoint) * static_cast<size_t>(grown)));
    capacity = grown;
  }
  bool ends_in_separator() const { return count > 0 && points[count - 1].x == kCurveRunSeparator; }
  bool same_as_last(int32_t x, int32_t y) const {
    return count > 0 && points[count - 1].x == x && points[count - 1].y == y;
  }
};

// The fixed list of one run, sized from the sample estimate before sampling starts.
PointList fixed_list(const Sweep& w) {
  // The spare 4 covers the first point, the half-step overshoot and rounding. A span of 90 with s
  // 2.5 gives 36 + 4 = 40 slots for 37 samples.
  int32_t capacity = gen_check_point_count(std::ceil(w.span / w.s) + 4);
  if (capacity < 2) capacity = 2;
  PointList list;
  list.points = static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(capacity)));
  list.capacity = capacity;
  return list;
}

// Fills the fixed list at m times the target's pixels; points past its capacity are
// dropped.
int32_t sample_fixed(const CurveSpec& c, const Sweep& w, int32_t m, PointList list, IntPoint** out) {
  // The list arrives by value, so only this copy's count advances; the buffer is shared, and its
  // ownership passes to the caller through out.
  for (double theta = w.start; in_sweep(w, theta); theta = gen_advance_angle(theta, w.step)) {
    double x = 0, y = 0;
    // Angles without a usable point are skipped without a break, so the stroke joins the points on
    // either side.
    if (curve_point_at(c, curve_radians(theta), &x, &y) && std::isfinite(x) && std::isfinite(y)) {
      int32_t px = gen_round_to_int(x * m);
      int32_t py = gen_round_to_int(y * m);
      // Consecutive samples on the same pixel are stored once, which avoids zero-length segments.
      if (!list.same_as_last(px, py) && list.count < list.capacity) list.points[list.count++] = {px, py};
    }
  }
  *out = list.points;
  return list.count;
}

// Growing list split into runs where the curve has no point (the lemniscate).
int32_t sample_runs(const CurveSpec& c, const Sweep& w, IntPoint** out) {
  double estimate = std::ceil(w.span / w.s);
  // The addition is done in 64 bits so the spare cannot overflow the rounded estimate.
  int64_t capacity = static_cast<int64_t>(gen_ceil_to_int(estimate)) + kLemniscateSpare;
  if (capacity < kLemniscateSpare) capacity = kLemniscateSpare;
  PointList list;
  list.capacity = gen_check_point_count(static_cast<double>(capacity));
  list.points = static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(list.capacity)));
  bool run_open = false;
  for (double theta = w.start; in_sweep(w, theta); theta = gen_advance_angle(theta, w.step)) {
    double x = 0, y = 0;
    if (!curve_point_at(c, curve_radians(theta), &x, &y)) {
      // A gap only closes the run here. The separator waits until another point arrives, so
      // leading gaps add nothing and several misses in a row add just one.
      run_open = false;
      continue;
    }
    // Unlike a missing point, a non-finite one leaves the run open, and its neighbours are joined.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    // Coordinates stay in target pixels here, although the factor has already refined the angle
    // step; the stroke routines receive the factor separately.
    int32_t px = gen_round_to_int(x);
    int32_t py = gen_round_to_int(y);
    if (!run_open && list.count > 0 && !list.ends_in_separator()) {
      list.reserve_one();
      list.points[list.count++] = {kCurveRunSeparator, kCurveRunSeparator};
    }
    run_open = true;
    // The first point after a separator is always kept, so each separator is followed by a run.
    if (list.ends_in_separator() || !list.same_as_last(px, py)) {
      list.reserve_one();
      list.points[list.count++] = {px, py};
    }
  }
  while (list.ends_in_separator()) --list.count;
  *out = list.points;
  return list.count;
}

// The stroke of gen_curve_stroke_aa (whole_canvas: of gen_curve_stroke_aa_canvas).
void stroke_curve(ArrayDesc* target, int32_t width, int32_t height, const CurveSpec& curve,
                  int32_t n, int64_t strip_bytes, bool whole_canvas) {
  IntPoint* points = nullptr;
  // This branch comes first because separators are stored as points, which the plain polyline
  // calls below are not given.
  if (curve.kind == CurveKind::kBernoulli) {
    int32_t count = gen_curve_sample(curve, n, &points);
    if (whole_canvas) {
      curve_draw_polyline_aa_canvas(target, width, height, points, count, n);
    } else {
      curve_draw_polyline_aa_strips(target, width, height, points, count, n, strip_bytes);
    }
  } else if (n <= 1) {
    int32_t count = gen_curve_sample(curve, 1, &points);
    // Fewer than two points make no line, so the target is left untouched.
    if (count >= 2) draw_polyline_raster(target, width, height, points, count, 0);
  } else if (whole_canvas) {
    // The list is sized before the canvas is checked, and sampled at canvas resolution
    // once the picture is in the canvas.
    Sweep w = plan_sweep(curve, n);
    // Allocating the list first fixes which failure shows up when both the point count and the
    // canvas are too large.
    PointList list = fixed_list(w);
    CurveAaCanvas canvas;
    curve_aa_canvas_begin(&canvas, target, width, height, n, kGenMsgAaBufferCurve);
    int32_t count = sample_fixed(curve, w, n, list, &points);
    if (count >= 2) draw_polyline_raster(canvas.canvas, canvas.width, canvas.height, points, count, 0);
    curve_aa_canvas_finish(&canvas, target, width, height);
  } else {
    // The same order of checks: the list is sized, the canvas checked, then the curve is
    // sampled at canvas resolution and stroked in strips.
    Sweep w = plan_sweep(curve, n);
    PointList list = fixed_list(w);
    curve_aa_canvas_check(width, height, n, kGenMsgAaBufferCurve);
    int32_t count = sample_fixed(curve, w, n, list, &points);
    curve_draw_fine_polyline_aa(target, width, height, points, count, n, strip_bytes,
                                kGenMsgAaBufferCurve);
  }
  // Every branch leaves its list in points, so this one release covers them all.
  mem_free(points);
}

// The checks every mode shares after its own, the factor, and the drawing.
void run_curve(const GenTarget& target, const CurveSpec& curve, const char* mode_name, double aa) {
  if (!gen_is_finite(aa) || aa <= 0) rt_raise_error(kGenMsgAa);
  // Positive values below one half round to 0 and are raised to 1, so aa 0.3 draws without
  // supersampling.
  int32_t n = gen_round_to_int(aa);
  if (n < 1) n = 1;
  if (n > kMaxAaFactor) {
    // Too large a factor is not an error: it is lowered to 8 and a note naming the mode is issued.
    n = kMaxAaFactor;
    gen_note(kGenNoteBytes, kGenNoteCurveAa, mode_name);
  }
  gen_check_pixel_buffer(target);
  // This must precede the stroke, which writes straight into the target's pixels.
  gen_unshare_target(target);
  stroke_curve(target.array, target.width, target.height, curve, n, kAaStripBytes, false);
  gen_finish_target(target);
}

void check_centre(double cx, double cy) {
  if (!gen_is_finite(cx) || !gen_is_finite(cy)) rt_raise_error(kGenMsgWheelCentre);
}
void check_finite(double v, const char* name) {
  if (!gen_is_finite(v)) gen_fail_parameter(name, GenParamRule::kFinite);
}
// Infinity is refused along with NaN, zero and negative values.
void check_positive(double v, const char* name) {
  if (!gen_is_finite(v) || v <= 0) gen_fail_parameter(name, GenParamRule::kAboveZero);
}
// A negative step passes, because the planner uses only its magnitude.
void check_step_nonzero(double v) {
  if (!gen_is_finite(v) || v == 0) rt_raise_error(kGenMsgStepNonZero);
}
// Start may exceed end, since the sweep can run either way. The order of the checks decides which
// error is reported when several values are bad.
void check_range(double start, double end, double step) {
  check_finite(start, "startDeg");
  check_finite(end, "endDeg");
  check_step_nonzero(step);
}

// Fields not set here start at zero. Scale starts at 1, which remains in force for the curves
// whose commands take no scale.
CurveSpec ranged(CurveKind kind, double cx, double cy, double start, double end, double step) {
  CurveSpec c{};
  c.kind = kind;
  c.cx = cx;
  c.cy = cy;
  c.scale = 1;
  c.startDeg = start;
  c.endDeg = end;
  c.stepDeg = step;
  return c;
}

}  // namespace

// Stops a sweep that cannot advance. At angle 1e17 a step of 1 is lost to double rounding, and
// without this check the sampling loops would never end.
double gen_advance_angle(double angle, double step) {
  double next = angle + step;
  if (!std::isfinite(next) || next == angle) rt_raise_error(kGenMsgAngleStep);
  return next;
}

// The caller owns *out and releases it with mem_free. For the lemniscate the factor refines only
// the angle step; for the other curves it also multiplies the coordinates.
int32_t gen_curve_sample(const CurveSpec& curve, int32_t factor, IntPoint** out) {
  if (factor < 1) factor = 1;
  Sweep w = plan_sweep(curve, factor);
  if (curve.kind == CurveKind::kBernoulli) return sample_runs(curve, w, out);
  return sample_fixed(curve, w, factor, fixed_list(w), out);
}

// Bypasses the command checks and the limit of 8, so the factor is used as given.
void gen_curve_stroke_aa(ArrayDesc* target, int32_t width, int32_t height,
                         const CurveSpec& curve, int32_t factor, int64_t strip_bytes) {
  if (target == nullptr) return;
  stroke_curve(target, width, height, curve, factor, strip_bytes, false);
}

// The strip size is passed only to fill the parameter; no whole-canvas path reads it.
void gen_curve_stroke_aa_canvas(ArrayDesc* target, int32_t width, int32_t height,
                                const CurveSpec& curve, int32_t factor) {
  if (target == nullptr) return;
  stroke_curve(target, width, height, curve, factor, kAaStripBytes, true);
}

namespace {

// The curves of a, b and a sweep share their checks: a and b, then the scale (LIMACON
// only) and the sweep.
void run_ab_curve(CurveKind kind, const char* mode_name, const char* name, double cx, double cy,
                  double a, double b, const double* scale, double startDeg, double endDeg,
                  double stepDeg, double aa) {
  // The target is looked up before any parameter is checked.
  GenTarget t = gen_find_target(name);
  check_centre(cx, cy);
  check_finite(a, "a");
  check_finite(b, "b");
  // A null scale means the command has none, and the default of 1 from ranged stays.
  if (scale != nullptr) check_finite(*scale, "scale");
  check_range(startDeg, endDeg, stepDeg);
  CurveSpec c = ranged(kind, cx, cy, startDeg, endDeg, stepDeg);
  c.a = a;
  c.b = b;
  if (scale != nullptr) c.scale = *scale;
  run_curve(t, c, mode_name, aa);
}

}  // namespace

void cmd_createimage_limacon(const char* name, double cx, double cy, double a, double b,
                             double scale, double startDeg, double endDeg, double stepDeg,
                             double aa) {
  run_ab_curve(CurveKind::kLimacon, "リマソン", name, cx, cy, a, b, &scale, startDeg, endDeg,
               stepDeg, aa);
}

// Has its own checks because it takes a and scale but no b. Its kind selects the sampler that
// splits the curve into runs.
void cmd_createimage_bernoulli(const char* name, double cx, double cy, double a, double scale,
                               double startDeg, double endDeg, double stepDeg, double aa) {
  GenTarget t = gen_find_target(name);
  check_centre(cx, cy);
  check_finite(a, "a");
  check_finite(scale, "scale");
  check_range(startDeg, endDeg, stepDeg);
  CurveSpec c = ranged(CurveKind::kBernoulli, cx, cy, startDeg, endDeg, stepDeg);
  c.a = a;
  c.scale = scale;
  run_curve(t, c, "ベルヌーイ曲線", aa);
}

void cmd_createimage_archimedes_spiral(const char* name, double cx, double cy, double a,
                                       double b, double startDeg, double endDeg,
                                       double stepDeg, double aa) {
  run_ab_curve(CurveKind::kArchimedes, "アルキメデスの螺旋", name, cx, cy, a, b, nullptr,
               startDeg, endDeg, stepDeg, aa);
}

namespace {

// The four wheel curves share their checks: R and r above zero, then d (trochoids only),
// scale and the sweep.
void run_wheel_curve(CurveKind kind, const char* mode_name, const char* name, double cx,
                     double cy, double R, double r, const double* d, double scale,
                     double startDeg, double endDeg, double stepDeg, double aa) {
  GenTarget t = gen_find_target(name);
  // R and r must be above zero, since the usual wheel formulas divide by r. The trochoid offset d
  // may be zero or negative.
  check_centre(cx, cy);
  check_positive(R, "R");
  check_positive(r, "r");
  if (d != nullptr) check_finite(*d, "d");
  check_finite(scale, "scale");
  check_range(startDeg, endDeg, stepDeg);
  CurveSpec c = ranged(kind, cx, cy, startDeg, endDeg, stepDeg);
  c.R = R;
  c.r = r;
  // The plain cycloids have no d, so the field is 0 for them.
  c.d = d != nullptr ? *d : 0;
  c.scale = scale;
  run_curve(t, c, mode_name, aa);
}

}  // namespace

void cmd_createimage_epicycloid(const char* name, double cx, double cy, double R, double r,
                                double scale, double startDeg, double endDeg, double stepDeg,
                                double aa) {
  run_wheel_curve(CurveKind::kEpicycloid, "外サイクロイド", name, cx, cy, R, r, nullptr,
                  scale, startDeg, endDeg, stepDeg, aa);
}

// Passing the address of d is what makes its check run; the parameter outlives the call, so the
// pointer stays valid.
void cmd_createimage_epitrochoid(const char* name, double cx, double cy, double R, double r,
                                 double d, double scale, double startDeg, double endDeg,
                                 double stepDeg, double aa) {
  run_wheel_curve(CurveKind::kEpitrochoid, "外トロコイド", name, cx, cy, R, r, &d, scale,
                  startDeg, endDeg, stepDeg, aa);
}

void cmd_createimage_hypocycloid(const char* name, double cx, double cy, double R, double r,
                                 double scale, double startDeg, double endDeg, double stepDeg,
                                 double aa) {
  run_wheel_curve(CurveKind::kHypocycloid, "内サイクロイド", name, cx, cy, R, r, nullptr,
                  scale, startDeg, endDeg, stepDeg, aa);
}

void cmd_createimage_hypotrochoid(const char* name, double cx, double cy, double R, double r,
                                  double d, double scale, double startDeg, double endDeg,
                                  double stepDeg, double aa) {
  run_wheel_curve(CurveKind::kHypotrochoid, "内トロコイド", name, cx, cy, R, r, &d, scale,
                  startDeg, endDeg, stepDeg, aa);
}

// The step must be strictly positive here, unlike in the ranged curves: the full-turn planner does
// not take its magnitude. The frequencies a and b need only be finite.
void cmd_createimage_lissajous(const char* name, double cx, double cy, double ampX,
                               double ampY, double a, double b, double deltaDeg,
                               double stepDeg, double aa) {
  GenTarget t = gen_find_target(name);
  check_centre(cx, cy);
  check_positive(ampX, "ampX");
  check_positive(ampY, "ampY");
  check_finite(a, "a");
  check_finite(b, "b");
  check_finite(deltaDeg, "deltaDeg");
  check_positive(stepDeg, "stepDeg");
  CurveSpec c = ranged(CurveKind::kLissajous, cx, cy, 0, 360, stepDeg);
  c.ampX = ampX;
  c.ampY = ampY;
  c.a = a;
  c.b = b;
  c.deltaDeg = deltaDeg;
  run_curve(t, c, "リサージュ曲線", aa);
}

// Exactly one turn is swept whatever k is, so a fractional k can leave the figure open.
void cmd_createimage_rose_curve(const char* name, double cx, double cy, double a, double k,
                                double stepDeg, double aa) {
  GenTarget t = gen_find_target(name);
  check_centre(cx, cy);
  check_finite(a, "a");
  check_finite(k, "k");
  check_positive(stepDeg, "stepDeg");
  CurveSpec c = ranged(CurveKind::kRose, cx, cy, 0, 360, stepDeg);
  c.a = a;
  c.k = k;
  run_curve(t, c, "バラ曲線", aa);
}

// Only the scale shapes this spiral; a and b stay at the zero set by ranged.
void cmd_createimage_fermat_spiral(const char* name, double cx, double cy, double scale,
                                   double startDeg, double endDeg, double stepDeg, double aa) {
  GenTarget t = gen_find_target(name);
  check_centre(cx, cy);
  check_finite(scale, "scale");
  check_range(startDeg, endDeg, stepDeg);
  CurveSpec c = ranged(CurveKind::kFermat, cx, cy, startDeg, endDeg, stepDeg);
  c.scale = scale;
  run_curve(t, c, "フェルマー螺旋", aa);
}

// An exponential spiral can grow past the range of a double; such non-finite points are skipped by
// the sampler rather than raised as errors.
void cmd_createimage_log_spiral(const char* name, double cx, double cy, double a, double b,
                                double startDeg, double endDeg, double stepDeg, double aa) {
  run_ab_curve(CurveKind::kLogSpiral, "対数螺旋", name, cx, cy, a, b, nullptr, startDeg, endDeg,
               stepDeg, aa);
}
