// The SVG forms of the gradients and the colour wheel. The raster picture comes from the
// same fill core or wheel command as the raster forms; the SVG picture is drawn again on a
// transparent temporary array and handed to the SVG hash's rect-run writer.
#include "runtime/generate/generated_svg.h"

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/draw_types.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/generate/colorwheel.h"
#include "runtime/generate/gradients.h"

namespace {

// The one body of the gradients' SVG forms: fill(name) runs the gradient's fill core on the
// named array with the command's parameters.
template <typename Fill>
void gradient_svg(const char* hash_name, const char* target, const char* temp_name,
                  const Fill& fill) {
  int32_t width = 0;
  int32_t height = 0;
  draw_require_pixel_array(target, &width, &height);
  ArrayDesc* array = draw_select_target(target);
  // The mode is read once and held, so both tests below use the same value even though a fill runs
  // between them.
  const int32_t output = array->draw.outputMode;
  // Three outcomes follow from two tests: kOutputVector skips this fill, kOutputRaster returns on
  // the next line, and any other mode does both, the target's picture first and the SVG second.
  if (output != kOutputVector) fill(target);
  if (output == kOutputRaster) return;
  // The canvas has the target's full size, so the gradient's coordinates mean the same on it and
  // no offset is needed when it is appended.
  ArrayDesc* temp = svg_create_temp_canvas(temp_name, array, width, height);
  // The gradient is filled a second time instead of reading the target's pixels back: those may
  // hold earlier drawing, and in the vector mode the target was never filled.
  fill(temp_name);
  svg_append_temp_raster(hash_name, target, temp, width, height);
}

}  // namespace

// Adds temp to the SVG hash with its top left pixel at (x_offset, y_offset) of the target. With
// offsets 40 and 25, pixel (3, 2) of temp belongs at (43, 27). The image may be smaller than the
// target, which is why the target's size is passed separately.
void gen_append_image_as_svg(const char* hash_name, const char* target,
                             const ArrayDesc* temp, int32_t target_width,
                             int32_t target_height, int32_t x_offset, int32_t y_offset) {
  // This return comes before the hash is looked up or created, so a call without a name or an
  // image leaves no new hash behind.
  if (!text_given(hash_name) || !text_given(target) || temp == nullptr) return;
  // The hash is obtained first because the calls below reach it by name alone.
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  int64_t sequence = svg_next_sequence(hash_name);
  svg_raster_to_rects_batched(hash_name, temp, x_offset, y_offset, &sequence);
  // The size recorded is the target's, not that of temp, which may cover only a part of it.
  svg_write_meta(hash_name, target_width, target_height);
  // Drawing on the temporary canvas may have left another array selected, so the target is made
  // current again before returning.
  draw_select_target(target);
}

void cmd_createimage_four_corner_gradient_svg(
    const char* hash_name, const char* target, double tl_r, double tl_g, double tl_b,
    double tl_a, double tr_r, double tr_g, double tr_b, double tr_a, double bl_r, double bl_g,
    double bl_b, double bl_a, double br_r, double br_g, double br_b, double br_a) {
  // The lambda captures the parameters by reference, which holds because gradient_svg calls it
  // only before returning. It can run twice, first with the target's name and then with the
  // canvas's, so everything but the name must stay the same between runs.
  gradient_svg(hash_name, target, kGenSvgFourCornerTemp, [&](const char* name) {
    gen_fill_four_corner_gradient(name, tl_r, tl_g, tl_b, tl_a, tr_r, tr_g, tr_b, tr_a, bl_r,
                                  bl_g, bl_b, bl_a, br_r, br_g, br_b, br_a);
  });
}

void cmd_createimage_linear_gradient_svg(const char* hash_name, const char* target, double x1,
                                         double y1, double x2, double y2, double r0, double g0,
                                         double b0, double a0, double r1, double g1, double b1,
                                         double a1, const char* mode) {
  gradient_svg(hash_name, target, kGenSvgLinearTemp, [&](const char* name) {
    gen_fill_linear_gradient(name, x1, y1, x2, y2, r0, g0, b0, a0, r1, g1, b1, a1, mode);
  });
}

void cmd_createimage_linear_gradient_stops_svg(const char* hash_name, const char* target,
                                               const char* stops, const char* mode) {
  // The stops text is passed on unread, so the fill core interprets it anew on each run.
  gradient_svg(hash_name, target, kGenSvgLinearStopsTemp, [&](const char* name) {
    gen_fill_linear_gradient_stops(name, stops, mode);
  });
}

void cmd_createimage_radial_gradient_svg(const char* hash_name, const char* target, double cx,
                                         double cy, double r1, double r2, double sr, double sg,
                                         double sb, double sa, double er, double eg, double eb,
                                         double ea, const char* mode) {
  gradient_svg(hash_name, target, kGenSvgRadialTemp, [&](const char* name) {
    gen_fill_radial_gradient(name, cx, cy, r1, r2, sr, sg, sb, sa, er, eg, eb, ea, mode);
  });
}

void cmd_createimage_radial_gradient_stops_svg(const char* hash_name, const char* target,
                                               double cx, double cy, const char* stops,
                                               const char* mode) {
  gradient_svg(hash_name, target, kGenSvgRadialStopsTemp, [&](const char* name) {
    gen_fill_radial_gradient_stops(name, cx, cy, stops, mode);
  });
}

void cmd_createimage_elliptical_gradient_svg(const char* hash_name, const char* target,
                                             double cx, double cy, double rx, double ry,
                                             double sr, double sg, double sb, double sa,
                                             double er, double eg, double eb, double ea,
                                             const char* mode) {
  gradient_svg(hash_name, target, kGenSvgEllipticalTemp, [&](const char* name) {
    gen_fill_elliptical_gradient(name, cx, cy, rx, ry, sr, sg, sb, sa, er, eg, eb, ea, mode);
  });
}

void cmd_createimage_elliptical_gradient_stops_svg(const char* hash_name, const char* target,
                                                   double cx, double cy, double rx, double ry,
                                                   const char* stops, const char* mode) {
  gradient_svg(hash_name, target, kGenSvgEllipticalStopsTemp, [&](const char* name) {
    gen_fill_elliptical_gradient_stops(name, cx, cy, rx, ry, stops, mode);
  });
}

// Unlike the gradients, the wheel is drawn on a canvas no larger than its own box, so this command
// does not use gradient_svg and has to move the centre and the finished image itself.
void cmd_createimage_colorwheel_svg(const char* hash_name, const char* target,
                                    const char* mode, double cx, double cy, double radius,
                                    double value, const char* outer_mode, double start_angle,
                                    const char* dir, double inner_radius,
                                    const char* ring_mode) {
  int32_t width = 0;
  int32_t height = 0;
  draw_require_pixel_array(target, &width, &height);
  ArrayDesc* array = draw_select_target(target);
  const int32_t output = array->draw.outputMode;
  if (output != kOutputVector) {
    cmd_createimage_colorwheel(target, mode, cx, cy, radius, value, outer_mode, start_angle,
                               dir, inner_radius, ring_mode);
  }
  if (output == kOutputRaster) return;
  // The wheel's checks run before the box is converted, as in the raster command, so the
  // VECTOR form stops with the same messages.
  const GenWheelBox box =
      gen_colorwheel_checked_box(cx, cy, radius, value, start_angle, inner_radius);
  ArrayDesc* temp = svg_create_temp_canvas(kGenSvgColorWheelTemp, array, box.width, box.height);
  // The centre is moved into the box's coordinates: with cx 100 and box.x0 60 it lies at 40 on the
  // canvas, and the offset 60 given to the append below brings it back to 100.
  gen_render_colorwheel(kGenSvgColorWheelTemp, mode, cx - box.x0, cy - box.y0, radius, value,
                        outer_mode, start_angle, dir, inner_radius, ring_mode);
  gen_append_image_as_svg(hash_name, target, temp, width, height, box.x0, box.y0);
}
