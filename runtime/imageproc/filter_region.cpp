// Region weight, invert word, rectangles, the feathering generator and the working frame
// of the FILTER effects with a rectangle or a region.
#include "runtime/imageproc/filter_region.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/image_frame.h"

namespace {

// One state for the whole process: each draw advances it, so a feathered result depends on how
// many draws came before.
uint32_t g_feather_state = 1;

// floor(v) of a bound, as an int32 within [lo, hi]; NaN gives lo_for_null. Compared as a
// double first, so no value reaches an out-of-range conversion.
int32_t bound_clamped(double v, double lo, double hi, double for_null) {
  // NaN must go first, since both comparisons below are false for it and it would reach the cast.
  if (std::isnan(v)) v = for_null;
  v = std::floor(v);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

}  // namespace

double filter_region_weight(int32_t x, int32_t y, double cx, double cy, double rx, double ry,
                            double feather, int32_t invert) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Written as a negated test so that a NaN radius also ends here, before the divisions.
  if (!(rx > 0) || !(ry > 0)) return 0.0;
  double inner = 1.0;
  bool no_feather = false;
  if (std::isnan(feather) || feather >= 0) {
    if (std::isnan(feather) || feather == 0) {
      no_feather = true;
    } else {
      // The full-weight core as a fraction of the mean radius: feather 5 with radii 30 and 10
      // gives 1 - 5 / 20 = 0.75. A feather as wide as the mean radius or wider gives 0, a ramp
      // from the centre.
      inner = std::fmax(0.0, 1.0 - feather / ((rx + ry) / 2.0));
    }
  } else {
    // A percentage needs no radius: -25 gives inner 0.75, and anything below -100 acts as -100.
    double m = std::fabs(feather) / 100.0;
    if (m > 1) m = 1;
    inner = std::fmax(0.0, 1.0 - m);
  }
  const double nx = (x - cx) / rx;
  const double ny = (y - cy) / ry;
  const double t = std::sqrt(nx * nx + ny * ny);
  double w;
  // The rim is tested first, so t = 1 weighs 0 even without feathering.
  if (t >= 1) {
    w = 0.0;
  } else if (no_feather || t <= inner) {
    w = 1.0;
  } else {
    const double span = 1.0 - inner;
    // Falls linearly from 1 at inner to 0 at the rim: with inner 0.75, t = 0.9 gives 0.1 / 0.25 =
    // 0.4, or 0.6 inverted.
    w = span > 0 ? (1.0 - t) / span : 0.0;
    if (w < 0) w = 0;
    if (w > 1) w = 1;
  }
  if (invert != 0) w = 1.0 - w;
  if (w < 0) w = 0;
  if (w > 1) w = 1;
  return w;
}

int32_t is_invert_keyword(const char* word) {
  if (word == nullptr) return 0;
  return std::strcmp(word, "INVERT") == 0 || std::strcmp(word, "反転") == 0 ? 1 : 0;
}

int32_t feather_random15() {
  // Unsigned arithmetic supplies the wrap at 2^32. From state 1 the next state is 2745024, and the
  // draw is 41.
  g_feather_state = g_feather_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_feather_state >> 16) & 32767u);
}

uint32_t feather_random15_state() { return g_feather_state; }
void feather_random15_set_state(uint32_t state) { g_feather_state = state; }

double filter_blend(double source, double effect, double w) {
  // The ends return their operand untouched, so no rounding alters a pixel of full or zero weight.
  if (w <= 0) return source;
  if (w >= 1) return effect;
  return source * (1.0 - w) + effect * w;
}

FilterRect filter_rect_from_bounds(double x1, double y1, double x2, double y2, int32_t width,
                                   int32_t height) {
  // NULL is not negative here: NaN < 0 is false.
  if (x1 < 0 && y1 < 0 && x2 < 0 && y2 < 0) return {0, 0, width - 1, height - 1};
  FilterRect r;
  // The start may reach width, one past the last column: with width 100, x1 = 150 becomes 100
  // while x2 is at most 99, so the rectangle is empty.
  r.x1 = bound_clamped(x1, 0, width, -1);
  r.y1 = bound_clamped(y1, 0, height, -1);
  r.x2 = bound_clamped(x2, 0, width - 1, -1);
  r.y2 = bound_clamped(y2, 0, height - 1, -1);
  return r;
}

FilterRect filter_mosaic_rect(double x1, double y1, double x2, double y2, int32_t width,
                              int32_t height) {
  // One negative bound is enough here, where filter_rect_from_bounds needs all four.
  if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return {0, 0, width - 1, height - 1};
  FilterRect r;
  r.x1 = bound_clamped(x1, 0, width, -1);
  r.y1 = bound_clamped(y1, 0, height, -1);
  // Only NULL can reach the lower limit -1, as negative bounds have already returned. It leaves
  // the rectangle empty, where the plain rule would keep column 0.
  r.x2 = bound_clamped(x2, -1, width - 1, -1);
  r.y2 = bound_clamped(y2, -1, height - 1, -1);
  return r;
}

void filter_work_begin(const char* source, FilterWork* work) {
  // Must run first, because it sets the usable count that sizes the buffer and limits the read.
  filter_work_check(source, work);
  work->in.resize(static_cast<size_t>(work->usable));
  array_read_numbers(work->source, array_option_base(), work->usable, work->in.data());
  work->out = work->in;
}

void filter_work_check(const char* source, FilterWork* work) {
  ArrayDesc* src = filter_require_pixel_array(source);
  work->source = src;
  work->width = src->width;
  work->height = src->height;
  work->usable = pix_usable_element_count(src);
  work->value_max = pix_value_max(src);
}

void filter_work_finish(const char* destination, int32_t in_place, FilterWork* work) {
  // The target is selected only now, when out is complete, so writing in place cannot disturb the
  // effect's input. The sizes come from the values saved at the start.
  ArrayDesc* target = filter_select_target(destination, work->source, in_place);
  array_write_numbers(target, array_option_base(), work->usable, work->out.data());
  filter_finish_target(target, work->usable, work->width, work->height);
}
