// DRAW BEZIER in its three forms. The curve is evaluated in user space and rounded there
// before the transform, so under a scale above 1 the samples lie on the scaled integer grid.
#include "runtime/shapes/bezier.h"

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// The control points of one call, as the entry points receive them.
struct Controls {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
};

// Counts, allocates and samples; the caller frees the list.
IntPoint* sample_curve(const ArrayDesc* t, const Controls& c, int32_t div, int32_t div_given,
                       int32_t* count) {
  const int32_t n = curve_bezier_segments(t, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3,
                                          div, div_given);
  int64_t capacity = 0;
  IntPoint* list = curve_bezier_new_list(n, &capacity);
  *count = curve_bezier_sample(t, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, n, 1, list,
                               capacity);
  return list;
}

}  // namespace

int32_t curve_bezier_segments(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              int32_t div, int32_t div_given) {
  if (div_given) {
    if (div < 1) rt_raise_error(kDrawMsgBezierDiv);
    return div;
  }
  int32_t q[8] = {};
  curve_bezier_control_pixels(target, x0, y0, x1, y1, x2, y2, x3, y3, &q[0], &q[1], &q[2],
                              &q[3], &q[4], &q[5], &q[6], &q[7]);
  // The path flattener's step count is this same rule with the same bounds.
  static_assert(kBezierAutoMinSegments == kBezierMinSteps && kBezierAutoMaxSegments == kBezierMaxSteps);
  return drawpath_bezier_steps(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
}

void curve_bezier_point(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, double t, double* x, double* y) {
  drawpath_bezier_point(t, x0, y0, x1, y1, x2, y2, x3, y3, x, y);
}

void curve_bezier_control_pixels(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                 int32_t* px0, int32_t* py0, int32_t* px1, int32_t* py1,
                                 int32_t* px2, int32_t* py2, int32_t* px3, int32_t* py3) {
  const IntPoint user[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  IntPoint pixel[4] = {};
  draw_transform_points(target ? &target->draw : nullptr, user, 0, 4, pixel);
  int32_t* out[8] = {px0, py0, px1, py1, px2, py2, px3, py3};
  for (int i = 0; i < 4; ++i) {
    if (out[2 * i]) *out[2 * i] = pixel[i].x;
    if (out[2 * i + 1]) *out[2 * i + 1] = pixel[i].y;
  }
}

IntPoint* curve_bezier_new_list(int32_t segments, int64_t* capacity) {
  // segments + 1 points in 64 bits. The count of points a list hands on is an int32, so a
  // div of 2147483647 (2^31 points) can never be used; a list that does not fit beside
  // what is in use under the memory limit is refused before it is asked for.
  const uint64_t points = (segments < 1 ? 1 : static_cast<uint64_t>(segments)) + 1;
  const uint64_t bytes = points * sizeof(IntPoint);
  const bool beyond_limit = mem_limit_is_active() &&
                            (bytes > mem_limit_bytes() || mem_used_bytes() > mem_limit_bytes() - bytes);
  if (points > static_cast<uint64_t>(kBezierMaxListPoints) || beyond_limit) {
    rt_raise_error(kDrawMsgCurveOutOfMemory);
  }
  auto* list = static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(bytes)));
  if (capacity) *capacity = static_cast<int64_t>(points);
  return list;
}

int32_t curve_bezier_sample(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                            int32_t div, int32_t div_given, IntPoint* list, int64_t capacity) {
  if (!list || capacity <= 0) return 0;
  // The count of points written is an int32.
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  int64_t n = curve_bezier_segments(target, x0, y0, x1, y1, x2, y2, x3, y3, div, div_given);
  if (capacity < n + 1) n = capacity - 1;
  if (n < 1) n = 1;
  const DrawState* state = target ? &target->draw : nullptr;
  int32_t count = 0;
  for (int64_t i = 0; i <= n; ++i) {
    double x = 0, y = 0;
    curve_bezier_point(x0, y0, x1, y1, x2, y2, x3, y3, static_cast<double>(i) / static_cast<double>(n), &x, &y);
    int32_t px = 0, py = 0;
    draw_user_to_pixel(state, num_round_int32(x), num_round_int32(y), &px, &py);
    const bool repeats = count > 0 && list[count - 1].x == px && list[count - 1].y == py;
    // A list of one point takes the first sample only: never write past the capacity.
    if (!repeats && count >= capacity) break;
    curve_add_point_unique(list, &count, px, py);
  }
  return count;
}

void cmd_draw_bezier(const char* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t div,
                     int32_t div_given) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  array_make_unique(t);
  int32_t count = 0;
  IntPoint* list = sample_curve(t, {x0, y0, x1, y1, x2, y2, x3, y3}, div, div_given, &count);
  if (count > 0) draw_polyline_raster(t, w, h, list, count, 0);
  mem_free(list);
}

void cmd_draw_bezier_array(const char* result, const char* target, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t div, int32_t div_given) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  int32_t count = 0;
  IntPoint* list = sample_curve(t, {x0, y0, x1, y1, x2, y2, x3, y3}, div, div_given, &count);
  // curve_points_to_array re-creates the result empty for no points.
  curve_points_to_array(result, t, list, count);
  mem_free(list);
}

void cmd_draw_bezier_svg(const char* hash_name, const char* target, int32_t x0, int32_t y0,
                         int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                         int32_t y3) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    cmd_draw_bezier(target, x0, y0, x1, y1, x2, y2, x3, y3, 0, 0);
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash_name)) return;
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);

  const Paint& paint = paint_registers()->stroke;
  const bool image_paint = paint.kind == kPaintImage && paint_image_resolve(&paint);
  if (image_paint || t->draw.clipActive) {
    svg_create_temp_canvas(kSvgStrokeTempCanvas, t, w, h);
    cmd_draw_bezier(kSvgStrokeTempCanvas, x0, y0, x1, y1, x2, y2, x3, y3, 0, 0);
    svg_append_temp_raster(hash_name, target, draw_require_pixel_array(kSvgStrokeTempCanvas), w, h);
    return;
  }
  int32_t q[8] = {};
  curve_bezier_control_pixels(t, x0, y0, x1, y1, x2, y2, x3, y3, &q[0], &q[1], &q[2], &q[3],
                              &q[4], &q[5], &q[6], &q[7]);
  rt::string text;
  svg_append_format(&text, "<path d=\"M %d %d C %d %d, %d %d, %d %d\" fill=\"none\" stroke=\"%s\" %s />",
                    q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7],
                    svg_rgba_text(paint.r, paint.g, paint.b, paint.a).c_str(),
                    svg_stroke_attributes(t).c_str());
  hash_set_bytes(hash_name, svg_element_key(sequence).c_str(), text.data(), text.size());
  svg_write_meta(hash_name, w, h);
}
