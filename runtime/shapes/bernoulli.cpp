// The lemniscate's generator with separator points and the three run-by-run forms.
#include "runtime/shapes/bernoulli.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curve_formulas.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/parametric_curves.h"
#include "runtime/shapes/point_runs.h"
#include "runtime/shapes/polyline_aa.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Points beyond the sample estimate the list starts with, and its least size.
constexpr double kListSpare = 8;
constexpr CurveName kName{"BERNOULLI", "ベルヌーイ曲線"};

// -2147483648 marks separators: an ordinary coordinate never takes it.
int32_t off_separator(int32_t v) { return v == kCurveRunSeparator ? kCurveRunSeparator + 1 : v; }

// A growing point list with no destructor: the finished buffer is handed to the caller, who must
// free it.
struct RunList {
  IntPoint* points = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  void push(IntPoint p) {
    // Grows while one slot is still free: with capacity 10 the tenth point already moves the list
    // to a larger buffer.
    if (count + 1 >= capacity) {
      int32_t grown = 0;
      // The doubling is done in double, so a large capacity cannot overflow int32 here. grown
      // receives the capacity actually obtained.
      IntPoint* bigger = curve_alloc_point_capacity(static_cast<double>(capacity) * 2, &grown);
      for (int32_t i = 0; i < count; ++i) bigger[i] = points[i];
      mem_free(points);
      points = bigger;
      capacity = grown;
    }
    points[count++] = p;
  }
  // Looking at x is enough, because off_separator keeps ordinary points away from the marker
  // value.
  bool last_is_separator() const { return count > 0 && points[count - 1].x == kCurveRunSeparator; }
};

// True when the stroke is an image that can be resolved or a clip is active. The SVG form then
// records pixels instead of polylines.
bool stroke_needs_temp_canvas(const ArrayDesc* target) {
  const Paint& paint = paint_registers()->stroke;
  return (paint.kind == kPaintImage && paint_image_resolve(&paint)) || target->draw.clipActive;
}

// Empty result: no elements, used count 0.
ArrayDesc* store_empty(const char* result, const ArrayDesc* target) {
  curve_points_to_array(result, target, nullptr, 0);
  return array_find(result);
}

}  // namespace

// Walks t in degrees and turns each sample into a rounded user-space point. A gap is only
// remembered in in_run; the separator is written when the next point arrives, so several failed
// samples in a row leave one separator and a gap at either end leaves none.
IntPoint* curve_bernoulli_points(const char* word, double cx, double cy, double a, double scale,
                                 double startDeg, double endDeg, double stepDeg, double aa,
                                 int32_t* count) {
  *count = 0;
  curve_check_centre(kName, cx, cy);
  curve_check_finite(kName, a, "a");
  curve_check_finite(kName, scale, "scale");
  curve_check_range(kName, startDeg, endDeg, stepDeg, aa);
  const int32_t level = curve_aa_level(word ? word : kName.word, aa, true);
  // A higher level makes the samples denser: a step of 1 at level 4 becomes 0.25.
  double s = std::fabs(stepDeg) / level;
  // A tiny step can become 0 when divided, and the loop would then stand still, so the undivided
  // step is used.
  if (!(s > 0)) s = std::fabs(stepDeg);
  // The direction comes from the order of start and end alone; the sign of stepDeg has no effect.
  const bool ascending = startDeg <= endDeg;
  const double signed_step = ascending ? s : -s;
  const double span = std::fabs(endDeg - startDeg);

  CurveSpec c{};
  c.kind = CurveKind::kBernoulli;
  c.cx = cx;
  c.cy = 0;  // the formula runs about y 0 with y upwards; the centre's y is added below
  c.a = a;
  c.scale = scale;
  RunList list;
  // One slot per expected step plus the spare: 0 to 360 degrees by 1 asks for 368. RunList grows
  // if separators need more.
  list.points = curve_alloc_point_capacity(std::ceil(span / s) + kListSpare, &list.capacity);
  bool in_run = false;
  // The half step keeps the end sample when added steps have drifted slightly past it. It also
  // lets the last sample overshoot: from 0 to 70 by 40 the limit is 90, so 0, 40 and 80 are taken.
  const double limit = ascending ? endDeg + s / 2 : endDeg - s / 2;
  for (double t = startDeg; ascending ? t <= limit : t >= limit;) {
    double x = 0, y = 0;
    if (!curve_point_at(c, kPi * t / 180, &x, &y)) {
      in_run = false;
    } else {
      y = cy - y;
      // A point that is not finite is left out without ending the run, unlike a failed sample, so
      // its neighbours stay joined.
      if (std::isfinite(x) && std::isfinite(y)) {
        const IntPoint p{off_separator(num_round_int32(x)), off_separator(num_round_int32(y))};
        if (!in_run && list.count > 0 && !list.last_is_separator()) {
          list.push({kCurveRunSeparator, kCurveRunSeparator});
        }
        // Taken after the separator push, because a push may move the list and leave an older
        // pointer dangling.
        const IntPoint* last = list.count > 0 ? &list.points[list.count - 1] : nullptr;
        // After a separator the point is kept even if it equals the last one before the gap, since
        // it begins a new run.
        if (!last || last->x == kCurveRunSeparator || last->x != p.x || last->y != p.y) {
          list.push(p);
          in_run = true;
        }
      }
    }
    const double next = t + signed_step;
    if (next == t) break;  // a step lost against t: every further sample would repeat it
    t = next;
  }
  *count = list.count;
  return list.points;
}

// The output has the same length and the same separator positions as the input, so run indexes
// found in one list hold for the other.
void curve_runs_to_pixels(const ArrayDesc* target, const IntPoint* list, int32_t count,
                          int32_t separator, IntPoint* out) {
  if (!target || !list || !out) return;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].x == separator) {
      out[i] = {separator, separator};
      continue;
    }
    int32_t px = 0, py = 0;
    draw_user_to_pixel(&target->draw, list[i].x, list[i].y, &px, &py);
    // Only x is moved off the marker value, because only x identifies a separator.
    out[i] = {px == separator ? separator + 1 : px, py};
  }
}

// The sizing pass for curve_runs_pixels_to_array; both must skip the same runs, or the array would
// not match what is written. Runs of 5 and 3 pixels give 10 + 2 + 6 = 18 elements.
int64_t curve_runs_pixel_element_count(const IntPoint* pixels, int32_t count, int32_t separator) {
  if (!pixels || count <= 1) return 0;
  int64_t total = 0;
  bool counted = false;
  int32_t position = 0, start = 0, end = 0;
  while (curve_next_point_run(pixels, count, separator, &position, &start, &end)) {
    if (end - start < 2) continue;
    const int64_t p = curve_polyline_pixel_count(pixels + start, end - start, 0);
    if (p <= 0) continue;
    total += 2 * p + (counted ? 2 : 0);
    counted = true;
  }
  return total;
}

// index counts from 0 and is passed from segment to segment; the OPTION BASE is added here only
// for the NULL slots.
int64_t curve_runs_pixels_to_array(const ArrayDesc* target, ArrayDesc* result,
                                   const IntPoint* pixels, int32_t count, int32_t separator) {
  if (!target || !result || !pixels || count <= 1) return 0;
  const int64_t base = array_option_base();
  int64_t index = 0;
  bool first_run = true;
  int32_t position = 0, start = 0, end = 0;
  while (curve_next_point_run(pixels, count, separator, &position, &start, &end)) {
    if (end - start < 2) continue;
    // The pair is written before each stored run after the first, so skipped single points never
    // leave a stray NULL pair.
    if (!first_run) {
      array_slot_set_number(result, base + index, rt_null_value());
      array_slot_set_number(result, base + index + 1, rt_null_value());
      index += 2;
    }
    first_run = false;
    for (int32_t i = start + 1; i < end; ++i) {
      // Neighbouring segments share a pixel. The last argument is false for the first segment of a
      // run and true for the later ones, whose first pixel is already stored.
      index = curve_line_pixels_to_array(target, result, index, pixels[i - 1].x, pixels[i - 1].y,
                                         pixels[i].x, pixels[i].y, i > start + 1);
    }
  }
  return index;
}

void curve_runs_form_raster(const char* target, const IntPoint* list, int32_t count,
                            int32_t aa_level) {
  if (!list || count <= 0) return;
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  int32_t capacity = 0;
  IntPoint* pixels = curve_alloc_point_capacity(count, &capacity);
  curve_runs_to_pixels(t, list, count, kCurveRunSeparator, pixels);
  curve_draw_polyline_aa(t, w, h, pixels, count, aa_level);
  mem_free(pixels);
}

// Maps the list to pixels once, counts the elements, sizes the result and fills it from the same
// pixels. The target is checked and selected even when the list is empty.
ArrayDesc* curve_runs_form_point_array(const char* result, const char* target,
                                       const IntPoint* list, int32_t count) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (!list || count <= 1) return store_empty(result, t);
  int32_t capacity = 0;
  IntPoint* pixels = curve_alloc_point_capacity(count, &capacity);
  curve_runs_to_pixels(t, list, count, kCurveRunSeparator, pixels);
  const int64_t n = curve_runs_pixel_element_count(pixels, count, kCurveRunSeparator);
  if (n <= 0) {
    mem_free(pixels);
    return store_empty(result, t);
  }
  // The upper index depends on OPTION BASE: 18 elements end at 17 from base 0 and at 18 from base
  // 1.
  const int64_t upper = array_option_base() + n - 1;
  if (upper > kMaxDimUpperIndex) {
    // Freed first, because the raise does not return.
    mem_free(pixels);
    rt_raise_error(kDrawMsgCurveOutOfMemory);
  }
  ArrayDesc* d = cmd_dim(result, static_cast<double>(upper));
  const int64_t written = curve_runs_pixels_to_array(t, d, pixels, count, kCurveRunSeparator);
  d->used_count = static_cast<int32_t>(written);
  mem_free(pixels);
  return d;
}

void curve_runs_form_svg(const char* hash_name, const char* target, const IntPoint* list,
                         int32_t count) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // Without a hash name nothing can be recorded, so only the raster copy is made, and not even
  // that in VECTOR mode.
  if (!hash_name || !*hash_name) {
    if (t->draw.outputMode != kOutputVector) curve_runs_form_raster(target, list, count, 1);
    return;
  }
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  int64_t sequence = svg_next_sequence(hash_name);
  // An empty list skips the drawing but still gets its hash and the canvas size written at the
  // end.
  if (list && count > 0) {
    const int32_t mode = t->draw.outputMode;
    if (mode != kOutputVector) {
      // Level 1 means no supersampling: here aa acts only through the denser samples already in
      // the list.
      curve_runs_form_raster(target, list, count, 1);
      t = draw_select_target(target);
    }
    if (mode == kOutputRaster) return;
    if (stroke_needs_temp_canvas(t)) {
      svg_create_temp_canvas(kSvgStrokeTempCanvas, t, w, h);
      curve_runs_form_raster(kSvgStrokeTempCanvas, list, count, 1);
      svg_append_temp_raster(hash_name, target, draw_require_pixel_array(kSvgStrokeTempCanvas), w, h);
      return;
    }
    const rt::string style = svg_stroke_style(t);
    int32_t position = 0, start = 0, end = 0;
    // Runs are taken from the user-space list, and t is passed along for the transform. The number
    // advances only for runs that are written, so skipped ones leave no gap in the keys.
    while (curve_next_point_run(list, count, kCurveRunSeparator, &position, &start, &end)) {
      if (end - start < 2) continue;
      svg_points_element_transformed(hash_name, t, sequence++, "polyline", list, start, end - start,
                                     style.c_str());
    }
  }
  svg_write_meta(hash_name, w, h);
}

// The list is built before the target is looked at, so a bad curve argument is reported first. aa
// works twice here: it divides the sampling step and sets the supersampling level of the raster.
void cmd_draw_bernoulli(const char* target, double cx, double cy, double a, double scale,
                        double startDeg, double endDeg, double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_bernoulli_points(kName.word, cx, cy, a, scale, startDeg, endDeg, stepDeg, aa, &n);
  curve_runs_form_raster(target, list, n, curve_aa_level(kName.word, aa, false));
  mem_free(list);
}

void cmd_draw_bernoulli_array(const char* result, const char* target, double cx, double cy,
                              double a, double scale, double startDeg, double endDeg,
                              double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_bernoulli_points(kName.word, cx, cy, a, scale, startDeg, endDeg, stepDeg, aa, &n);
  // The returned descriptor is not needed; the list still belongs to this function and is freed
  // next.
  curve_runs_form_point_array(result, target, list, n);
  mem_free(list);
}

void cmd_draw_bernoulli_svg(const char* hash_name, const char* target, double cx, double cy,
                            double a, double scale, double startDeg, double endDeg,
                            double stepDeg, double aa) {
  int32_t n = 0;
  IntPoint* list = curve_bernoulli_points(kName.word, cx, cy, a, scale, startDeg, endDeg, stepDeg, aa, &n);
  curve_runs_form_svg(hash_name, target, list, n);
  mem_free(list);
}
