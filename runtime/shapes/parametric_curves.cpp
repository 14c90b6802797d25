// The parametric DRAW curves: argument checks in each member's order with messages built
// from the curve word and its Japanese name, the aa level, one sampling loop, and the
// entries of the three forms. The formulas are those CREATEIMAGE shares (curve_point_at,
// curve_formulas.h), evaluated about a zero centre and turned to a y axis that grows
// downwards here.
#include "runtime/shapes/parametric_curves.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curve_formulas.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Used in sample() to turn its degree counter into the radians that curve_point_at takes.
constexpr double kPi = 3.141592653589793;
// Size of the stack buffer for the aa note in curve_aa_level; snprintf cuts a longer text to fit
// and still terminates it.
constexpr size_t kNoteBytes = 256;
// Points beyond the sample estimate the fixed list holds, and its least size.
constexpr double kListSpare = 4;
constexpr int32_t kListLeast = 2;

// One curve of the family: its word and Japanese name, the generators' formula and whether
// a one-point list gives an empty point array.
struct Member {
  // Both strings go into error messages. The word also names the curve in the aa note when a
  // generator gets no word of its own.
  CurveName name;
  // Selects the formula inside curve_point_at. The generators differ otherwise only in which
  // arguments they check and which spec fields they fill.
  CurveKind kind;
  // Read only by hand_over() for the array form. A one-point list arises when start equals end, or
  // when every sample rounds to the same pixel.
  bool multi;
};

// The table entries are compile-time constants that the generators and the entries both name. A
// curve's generator and its hand_over() calls must use the same entry, or the sampled formula and
// the array rule would belong to different curves.
constexpr Member kHypotrochoid{{"HYPOTROCHOID", "内トロコイド"}, CurveKind::kHypotrochoid, true};
constexpr Member kEpitrochoid{{"EPITROCHOID", "外トロコイド"}, CurveKind::kEpitrochoid, true};
constexpr Member kLimacon{{"LIMACON", "リマソン"}, CurveKind::kLimacon, true};
constexpr Member kRosecurve{{"ROSECURVE", "バラ曲線"}, CurveKind::kRose, false};
constexpr Member kLissajous{{"LISSAJOUS", "リサージュ曲線"}, CurveKind::kLissajous, false};
constexpr Member kArchimedes{{"ARCHIMEDESSPIRAL", "アルキメデスの螺旋"}, CurveKind::kArchimedes, false};
constexpr Member kLogspiral{{"LOGSPIRAL", "対数螺旋"}, CurveKind::kLogSpiral, false};
constexpr Member kFermat{{"FERMATSPIRAL", "フェルマー螺旋"}, CurveKind::kFermat, false};
// Shares roulette() with the two trochoids but not their array rule: multi is false here and for
// kEpicycloid.
constexpr Member kHypocycloid{{"HYPOCYCLOID", "内サイクロイド"}, CurveKind::kHypocycloid, false};
constexpr Member kEpicycloid{{"EPICYCLOID", "外サイクロイド"}, CurveKind::kEpicycloid, false};

// NULL travels inside the double itself, hence the separate rt_is_null test; isfinite then turns
// away NaN and both infinities. The argument checks below all build on this.
bool finite_value(double v) { return !rt_is_null(v) && std::isfinite(v); }

// The argument name is passed twice because the message names it once beside the curve word and
// once beside the Japanese name. The order of the four values has to match the format string.
void check_positive(const CurveName& name, double v, const char* argument) {
  if (!finite_value(v) || v <= 0) {
    rt_raise_errorf(kDrawMsgCurvePositive, name.word, argument, name.japanese, argument);
  }
}
// Accepts any finite value above 0, fractions included. An aa of 0.3 passes here and is raised to
// level 1 later by curve_aa_level.
void check_aa(const CurveName& name, double aa) {
  if (!finite_value(aa) || aa <= 0) rt_raise_errorf(kDrawMsgCurveAa, name.word, name.japanese);
}

}  // namespace

// One message covers both coordinates, so it does not tell which of the two was bad.
void curve_check_centre(const CurveName& name, double cx, double cy) {
  if (!finite_value(cx) || !finite_value(cy)) rt_raise_errorf(kDrawMsgCurveCentre, name.word, name.japanese);
}

// For arguments where zero and negative values are meaningful; only NULL, NaN and infinities are
// refused.
void curve_check_finite(const CurveName& name, double v, const char* argument) {
  if (!finite_value(v)) rt_raise_errorf(kDrawMsgCurveFinite, name.word, argument, name.japanese, argument);
}

// The order of the tests decides which message the user sees when several arguments are bad:
// start, end, step, then aa. A start above end is allowed and makes sample() run downwards.
void curve_check_range(const CurveName& name, double start, double end, double step, double aa) {
  curve_check_finite(name, start, "startDeg");
  curve_check_finite(name, end, "endDeg");
  // A negative step passes, since sample() uses only its size. Zero must be stopped here because
  // sample() divides the span by the step.
  if (!finite_value(step) || step == 0) rt_raise_errorf(kDrawMsgCurveStepNonZero, name.word, name.japanese);
  check_aa(name, aa);
}

namespace {

// Fills the part of the spec that the curves have in common. The value initialisation leaves
// parameters a curve does not take at zero, and a scale of 1 leaves the size alone for curves
// without a scale argument.
CurveSpec curve_of(const Member& m, double cx) {
  CurveSpec c{};
  c.kind = m.kind;
  c.cx = cx;
  c.cy = 0;  // the formula runs about y 0; sample() adds the centre's y
  c.scale = 1;
  return c;
}

// Samples t from start by the signed effective step while it lies within half a step of
// the end, into a list allocated once.
IntPoint* sample(const Member& m, const char* word, const CurveSpec& c, double cy, bool full_turn,
                 double start, double end, double step, double aa, int32_t* count) {
  *count = 0;
  // The only call that asks for the note, so an aa above the limit is reported once per curve even
  // though the raster form works out the level again. A caller's word replaces the curve's own
  // name in this note alone; the error messages keep the name from the table.
  const int32_t level = curve_aa_level(word ? word : m.name.word, aa, true);
  // A higher level samples more finely: step 10 at level 2 gives 5 degrees. The sign is dropped
  // because the direction comes from start and end.
  double s = std::fabs(step) / level;
  // Dividing an extremely small step by the level can underflow to 0. Falling back to the
  // undivided step, which the checks keep above 0, keeps the division by s below valid.
  if (!(s > 0)) s = std::fabs(step);
  // Replaces whatever range was passed, so the closed-range curves cover one turn from 0 to 360
  // whatever their other parameters are.
  if (full_turn) {
    start = 0;
    end = 360;
  }
  // Equal ends count as ascending and give one sample: the next t is a full step on, past the
  // limit of half a step.
  const bool ascending = start <= end;
  const double signed_step = ascending ? s : -s;
  // Two finite ends can still be so far apart that the difference overflows to infinity, as with
  // -1e308 and 1e308. The allocation below then raises the memory error.
  const double span = std::fabs(end - start);
  int32_t capacity = 0;
  // For 0 to 360 with s 5 the estimate is 72 + 4 = 76 places, while the loop takes 73 samples. The
  // spare places cover the sample at the start and a possible extra one near the end. The caller
  // takes over the list and must release it with mem_free.
  IntPoint* list = curve_alloc_point_capacity(std::fmax(std::ceil(span / s) + kListSpare, kListLeast), &capacity);
  // The half step keeps the last sample when repeated addition leaves t slightly past the end. It
  // also lets a sample overshoot when the step does not divide the span: 0 to 100 by 40 has limit
  // 120 and takes 0, 40, 80 and 120, while 0 to 100 by 30 has limit 115 and stops at 90.
  const double limit = ascending ? end + s / 2 : end - s / 2;
  int32_t n = 0;
  // Downwards the comparison turns round: from 90 to 0 with s 10, the limit is -5 and t takes the
  // ten values 90, 80, ... 0.
  for (double t = start; ascending ? t <= limit : t >= limit;) {
    const double theta = kPi * t / 180;
    double x = 0, y = 0;
    // A sample the formula cannot give is left out without a mark, so its neighbours become
    // adjacent in the list.
    if (curve_point_at(c, theta, &x, &y)) {
      // With cy 100, a formula y of 30 becomes 70, above the centre on screen. Had the spec
      // carried cy itself, the result would be 100 - 130 = -30 and the centre would be lost.
      y = cy - y;  // the formula's y grows upwards
      // Finite arguments can still overflow here, for example cy 1e308 minus a y of -1e308. Such a
      // sample is dropped before the conversion to integers.
      if (std::isfinite(x) && std::isfinite(y)) {
        const int32_t ix = num_round_int32(x), iy = num_round_int32(y);
        // Fine sampling often puts several samples on one pixel, so only a change of pixel is
        // stored. The comparison looks at the last stored point alone: a closed curve that returns
        // to its first pixel keeps that closing point.
        const bool repeat = n > 0 && list[n - 1].x == ix && list[n - 1].y == iy;
        // The capacity test bounds the write, so the list cannot be overrun even if the loop takes
        // more samples than estimated.
        if (!repeat && n < capacity) list[n++] = {ix, iy};
      }
    }
    // Near 1e17 neighbouring doubles are 16 apart, so adding 1 changes nothing. Without the test
    // below, t would never reach the limit and the loop would not end.
    const double next = t + signed_step;
    if (next == t) break;  // a step lost against t: every further sample would repeat it
    t = next;
  }
  *count = n;
  return list;
}

// Tells hand_over() where the points go. The sampling does not depend on it, so equal arguments
// give the same list in all three forms.
enum class Form { kRaster, kArray, kSvg };

// Hands the list to the form and frees it. first: the target (raster), the result array
// or the SVG hash.
void hand_over(const Member& m, Form form, const char* first, const char* target, IntPoint* list,
               int32_t count, double aa) {
  // The list is freed after the switch whichever form ran, so the caller must not touch it
  // afterwards. Only the raster form reads aa, and only it ignores target, because first already
  // names the target there.
  switch (form) {
    case Form::kRaster:
      // The same aa gives the level sample() used to divide the step, so the density of the points
      // and the supersampling stay in step. The note is switched off because sample() has already
      // written it.
      draw_polyline_aa_supersampled(first, list, count, curve_aa_level(m.name.word, aa, false));
      break;
    case Form::kArray:
      if (m.multi) {
        curve_form_point_array_multi(first, target, list, count);
      } else {
        curve_form_point_array(first, target, list, count, 1);
      }
      break;
    case Form::kSvg:
      curve_form_svg(first, target, list, count);
      break;
  }
  mem_free(list);
}

}  // namespace

// Turns the aa argument into a whole level from 1 to kCurveMaxAaLevel. Too small a value is raised
// silently; too large a value is lowered, with a log line if note is set. It does not check for
// NULL or NaN, so callers check aa first.
int32_t curve_aa_level(const char* word, double aa, bool note) {
  int32_t level = num_round_int32(aa);
  if (level < 1) level = 1;
  if (level > kCurveMaxAaLevel) {
    level = kCurveMaxAaLevel;
    if (note) {
      char text[kNoteBytes];
      // The limit is passed twice to match the format string; a null word prints as empty text.
      std::snprintf(text, sizeof text, kDrawNoteCurveAa, word ? word : "", kCurveMaxAaLevel, kCurveMaxAaLevel);
      log_note(text);
    }
  }
  return level;
}

// Turns an estimated number of points into a list and its capacity. The estimate is a double so
// that an enormous or infinite count can arrive here and be refused instead of wrapping. A
// fraction is cut off, so callers round up first, as sample() does with ceil.
IntPoint* curve_alloc_point_capacity(double estimate, int32_t* capacity) {
  // 2^64 as a double: estimates from there on (and infinity, NaN) have no u64 value.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // The range is tested before the cast because converting a double outside the uint64 range is
  // undefined. A negative estimate or NaN fails the comparison too and becomes UINT64_MAX, which
  // the size check then refuses.
  const uint64_t points = estimate >= 0 && estimate < kTwoTo64 ? static_cast<uint64_t>(estimate) : UINT64_MAX;
  uint64_t bytes = 0;
  // Here the byte size itself does not fit in 64 bits, so the largest value is reported in its
  // place.
  if (mem_mul_overflows(points, sizeof(IntPoint), &bytes)) rt_fatal_memory_error(3, UINT64_MAX);
  // Counts and indices are int32 throughout, so a list of more than 2147483647 points is refused
  // even where its byte size can be expressed; the real size is reported.
  if (points > static_cast<uint64_t>(INT32_MAX)) rt_fatal_memory_error(3, bytes);
  *capacity = static_cast<int32_t>(points);
  return static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(bytes)));
}

// --- Generators -----------------------------------------------------------------------------

namespace {

// Common body of the two trochoids and the two cycloids. A null d marks a cycloid: nothing is
// checked and the spec keeps 0, so the kind in m carries the difference.
IntPoint* roulette(const Member& m, const char* word, double cx, double cy, double R, double r,
                   const double* d, double scale, double start, double end, double step,
                   double aa, int32_t* count) {
  *count = 0;
  // All checks come before sample() allocates, so an argument error leaves no list behind. Their
  // order fixes which bad argument is reported first.
  curve_check_centre(m.name, cx, cy);
  check_positive(m.name, R, "R");
  check_positive(m.name, r, "r");
  if (d) curve_check_finite(m.name, *d, "d");
  // Zero and negative scales pass, unlike the two radii, which must be above 0.
  curve_check_finite(m.name, scale, "scale");
  curve_check_range(m.name, start, end, step, aa);
  CurveSpec c = curve_of(m, cx);
  c.R = R;
  c.r = r;
  c.d = d ? *d : 0;
  c.scale = scale;
  return sample(m, word, c, cy, false, start, end, step, aa, count);
}

// The members with a, b and an angle range (LIMACON adds a scale).
IntPoint* ab_curve(const Member& m, const char* word, double cx, double cy, double a, double b,
                   const double* scale, double start, double end, double step, double aa,
                   int32_t* count) {
  *count = 0;
  // Neither a nor b has a sign or zero restriction, in contrast to the radii in roulette().
  curve_check_centre(m.name, cx, cy);
  curve_check_finite(m.name, a, "a");
  curve_check_finite(m.name, b, "b");
  if (scale) curve_check_finite(m.name, *scale, "scale");
  curve_check_range(m.name, start, end, step, aa);
  CurveSpec c = curve_of(m, cx);
  c.a = a;
  c.b = b;
  // Without a scale argument the 1 set by curve_of() stands.
  if (scale) c.scale = *scale;
  return sample(m, word, c, cy, false, start, end, step, aa, count);
}

}  // namespace

IntPoint* curve_hypotrochoid_points(const char* word, double cx, double cy, double R, double r,
                                    double d, double scale, double startDeg, double endDeg,
                                    double stepDeg, double aa, int32_t* count) {
  // Passing the address of the parameter is enough, as roulette() copies the value into the spec
  // before it returns.
  return roulette(kHypotrochoid, word, cx, cy, R, r, &d, scale, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_epitrochoid_points(const char* word, double cx, double cy, double R, double r,
                                   double d, double scale, double startDeg, double endDeg,
                                   double stepDeg, double aa, int32_t* count) {
  return roulette(kEpitrochoid, word, cx, cy, R, r, &d, scale, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_hypocycloid_points(const char* word, double cx, double cy, double R, double r,
                                   double scale, double startDeg, double endDeg, double stepDeg,
                                   double aa, int32_t* count) {
  // nullptr stands for the d argument this curve does not have.
  return roulette(kHypocycloid, word, cx, cy, R, r, nullptr, scale, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_epicycloid_points(const char* word, double cx, double cy, double R, double r,
                                  double scale, double startDeg, double endDeg, double stepDeg,
                                  double aa, int32_t* count) {
  return roulette(kEpicycloid, word, cx, cy, R, r, nullptr, scale, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_limacon_points(const char* word, double cx, double cy, double a, double b,
                               double scale, double startDeg, double endDeg, double stepDeg,
                               double aa, int32_t* count) {
  // The only caller of ab_curve() that passes a scale.
  return ab_curve(kLimacon, word, cx, cy, a, b, &scale, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_archimedesspiral_points(const char* word, double cx, double cy, double a,
                                        double b, double startDeg, double endDeg, double stepDeg,
                                        double aa, int32_t* count) {
  return ab_curve(kArchimedes, word, cx, cy, a, b, nullptr, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_logspiral_points(const char* word, double cx, double cy, double a, double b,
                                 double startDeg, double endDeg, double stepDeg, double aa,
                                 int32_t* count) {
  return ab_curve(kLogspiral, word, cx, cy, a, b, nullptr, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_fermatspiral_points(const char* word, double cx, double cy, double scale,
                                    double startDeg, double endDeg, double stepDeg, double aa,
                                    int32_t* count) {
  *count = 0;
  // Has its own body because scale is its only shape parameter, so neither shared helper fits its
  // checks.
  const Member& m = kFermat;
  curve_check_centre(m.name, cx, cy);
  curve_check_finite(m.name, scale, "scale");
  curve_check_range(m.name, startDeg, endDeg, stepDeg, aa);
  CurveSpec c = curve_of(m, cx);
  c.scale = scale;
  return sample(m, word, c, cy, false, startDeg, endDeg, stepDeg, aa, count);
}

IntPoint* curve_rosecurve_points(const char* word, double cx, double cy, double a, double k,
                                 double stepDeg, double aa, int32_t* count) {
  *count = 0;
  const Member& m = kRosecurve;
  curve_check_centre(m.name, cx, cy);
  curve_check_finite(m.name, a, "a");
  curve_check_finite(m.name, k, "k");
  // The step must be above 0 here, whereas curves with an angle range also accept a negative one.
  // That is why the checks are spelled out instead of using curve_check_range.
  check_positive(m.name, stepDeg, "stepDeg");
  check_aa(m.name, aa);
  CurveSpec c = curve_of(m, cx);
  c.a = a;
  c.k = k;
  // The 0 and 360 only fill the parameters; the full_turn flag makes sample() set the same range
  // itself. Step 5 at level 1 gives 73 samples, with both ends included.
  return sample(m, word, c, cy, true, 0, 360, stepDeg, aa, count);
}

IntPoint* curve_lissajous_points(const char* word, double cx, double cy, double ampX, double ampY,
                                 double a, double b, double deltaDeg, double stepDeg, double aa,
                                 int32_t* count) {
  *count = 0;
  const Member& m = kLissajous;
  curve_check_centre(m.name, cx, cy);
  // The amplitudes must be above 0, while the factors a and b and the phase may be zero or
  // negative.
  check_positive(m.name, ampX, "ampX");
  check_positive(m.name, ampY, "ampY");
  curve_check_finite(m.name, a, "a");
  curve_check_finite(m.name, b, "b");
  curve_check_finite(m.name, deltaDeg, "deltaDeg");
  check_positive(m.name, stepDeg, "stepDeg");
  check_aa(m.name, aa);
  CurveSpec c = curve_of(m, cx);
  c.ampX = ampX;
  c.ampY = ampY;
  c.a = a;
  c.b = b;
  // Stays in degrees in the spec; only the running angle is converted to radians in sample().
  c.deltaDeg = deltaDeg;
  return sample(m, word, c, cy, true, 0, 360, stepDeg, aa, count);
}

// --- Entries --------------------------------------------------------------------------------

void cmd_draw_hypotrochoid(const char* target, double cx, double cy, double R, double r, double d,
                           double scale, double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  // The null word makes the aa note use the curve's own name. The pattern repeats in all the
  // entries below: generate the list, then pass it with its count to hand_over(), which frees it.
  IntPoint* list = curve_hypotrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kHypotrochoid, Form::kRaster, target, target, list, n, aa);
}
// aa matters here too although nothing is rasterised: it divides the step. With step 10, level 2
// samples every 5 degrees and so can roughly double the points, while the coordinates are not
// scaled.
void cmd_draw_hypotrochoid_array(const char* result, const char* target, double cx, double cy,
                                 double R, double r, double d, double scale, double startDeg,
                                 double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_hypotrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kHypotrochoid, Form::kArray, result, target, list, n, aa);
}
// Passes the hash name in the place the raster entry uses for its target; the target goes along
// separately. aa affects only the density of the points here.
void cmd_draw_hypotrochoid_svg(const char* hash_name, const char* target, double cx, double cy,
                               double R, double r, double d, double scale, double startDeg,
                               double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_hypotrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kHypotrochoid, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_epitrochoid(const char* target, double cx, double cy, double R, double r, double d,
                          double scale, double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epitrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kEpitrochoid, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_epitrochoid_array(const char* result, const char* target, double cx, double cy,
                                double R, double r, double d, double scale, double startDeg,
                                double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epitrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  // Takes the multi path in hand_over(), as the hypotrochoid and the limacon do.
  hand_over(kEpitrochoid, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_epitrochoid_svg(const char* hash_name, const char* target, double cx, double cy,
                              double R, double r, double d, double scale, double startDeg,
                              double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epitrochoid_points(nullptr, cx, cy, R, r, d, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kEpitrochoid, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_limacon(const char* target, double cx, double cy, double a, double b, double scale,
                      double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_limacon_points(nullptr, cx, cy, a, b, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kLimacon, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_limacon_array(const char* result, const char* target, double cx, double cy,
                            double a, double b, double scale, double startDeg, double endDeg,
                            double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_limacon_points(nullptr, cx, cy, a, b, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kLimacon, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_limacon_svg(const char* hash_name, const char* target, double cx, double cy,
                          double a, double b, double scale, double startDeg, double endDeg,
                          double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_limacon_points(nullptr, cx, cy, a, b, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kLimacon, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_rosecurve(const char* target, double cx, double cy, double a, double k,
                        double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_rosecurve_points(nullptr, cx, cy, a, k, stepDeg, aa, &n);
  // The list covers exactly the one turn sampled by the generator, since this entry has no start
  // or end angle to pass on.
  hand_over(kRosecurve, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_rosecurve_array(const char* result, const char* target, double cx, double cy,
                              double a, double k, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_rosecurve_points(nullptr, cx, cy, a, k, stepDeg, aa, &n);
  hand_over(kRosecurve, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_rosecurve_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double k, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_rosecurve_points(nullptr, cx, cy, a, k, stepDeg, aa, &n);
  hand_over(kRosecurve, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_lissajous(const char* target, double cx, double cy, double ampX, double ampY,
                        double a, double b, double deltaDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_lissajous_points(nullptr, cx, cy, ampX, ampY, a, b, deltaDeg, stepDeg, aa, &n);
  hand_over(kLissajous, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_lissajous_array(const char* result, const char* target, double cx, double cy,
                              double ampX, double ampY, double a, double b, double deltaDeg,
                              double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_lissajous_points(nullptr, cx, cy, ampX, ampY, a, b, deltaDeg, stepDeg, aa, &n);
  // Unlike the trochoid arrays this takes the plain path in hand_over(), as multi is false for
  // this curve.
  hand_over(kLissajous, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_lissajous_svg(const char* hash_name, const char* target, double cx, double cy,
                            double ampX, double ampY, double a, double b, double deltaDeg,
                            double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_lissajous_points(nullptr, cx, cy, ampX, ampY, a, b, deltaDeg, stepDeg, aa, &n);
  hand_over(kLissajous, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_archimedesspiral(const char* target, double cx, double cy, double a, double b,
                               double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_archimedesspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kArchimedes, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_archimedesspiral_array(const char* result, const char* target, double cx, double cy,
                                     double a, double b, double startDeg, double endDeg,
                                     double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_archimedesspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kArchimedes, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_archimedesspiral_svg(const char* hash_name, const char* target, double cx,
                                   double cy, double a, double b, double startDeg, double endDeg,
                                   double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_archimedesspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  // The same points as in the raster entry go to the SVG form, already turned to the downward y
  // axis and rounded to whole pixels.
  hand_over(kArchimedes, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_logspiral(const char* target, double cx, double cy, double a, double b,
                        double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_logspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kLogspiral, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_logspiral_array(const char* result, const char* target, double cx, double cy,
                              double a, double b, double startDeg, double endDeg, double stepDeg,
                              double aa) {
  int32_t n = 0;
  IntPoint* list = curve_logspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  // Samples whose coordinates overflow are missing from the result, so the array can hold fewer
  // points than the angle range and step suggest.
  hand_over(kLogspiral, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_logspiral_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double b, double startDeg, double endDeg, double stepDeg,
                            double aa) {
  int32_t n = 0;
  IntPoint* list = curve_logspiral_points(nullptr, cx, cy, a, b, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kLogspiral, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_fermatspiral(const char* target, double cx, double cy, double scale,
                           double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_fermatspiral_points(nullptr, cx, cy, scale, startDeg, endDeg, stepDeg, aa, &n);
  // The kFermat entry named here must match the one its generator uses, as the generator does not
  // return it.
  hand_over(kFermat, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_fermatspiral_array(const char* result, const char* target, double cx, double cy,
                                 double scale, double startDeg, double endDeg, double stepDeg,
                                 double aa) {
  int32_t n = 0;
  IntPoint* list = curve_fermatspiral_points(nullptr, cx, cy, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kFermat, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_fermatspiral_svg(const char* hash_name, const char* target, double cx, double cy,
                               double scale, double startDeg, double endDeg, double stepDeg,
                               double aa) {
  int32_t n = 0;
  IntPoint* list = curve_fermatspiral_points(nullptr, cx, cy, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kFermat, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_hypocycloid(const char* target, double cx, double cy, double R, double r,
                          double scale, double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_hypocycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kHypocycloid, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_hypocycloid_array(const char* result, const char* target, double cx, double cy,
                                double R, double r, double scale, double startDeg, double endDeg,
                                double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_hypocycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  // Follows the plain array path although its points come from roulette(), which also serves the
  // two multi curves.
  hand_over(kHypocycloid, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_hypocycloid_svg(const char* hash_name, const char* target, double cx, double cy,
                              double R, double r, double scale, double startDeg, double endDeg,
                              double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_hypocycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kHypocycloid, Form::kSvg, hash_name, target, list, n, aa);
}

void cmd_draw_epicycloid(const char* target, double cx, double cy, double R, double r,
                         double scale, double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epicycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kEpicycloid, Form::kRaster, target, target, list, n, aa);
}
void cmd_draw_epicycloid_array(const char* result, const char* target, double cx, double cy,
                               double R, double r, double scale, double startDeg, double endDeg,
                               double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epicycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kEpicycloid, Form::kArray, result, target, list, n, aa);
}
void cmd_draw_epicycloid_svg(const char* hash_name, const char* target, double cx, double cy,
                             double R, double r, double scale, double startDeg, double endDeg,
                             double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_epicycloid_points(nullptr, cx, cy, R, r, scale, startDeg, endDeg, stepDeg, aa, &n);
  hand_over(kEpicycloid, Form::kSvg, hash_name, target, list, n, aa);
}
