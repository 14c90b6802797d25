// POLYLINE and POLYGON into a point array or an SVG hash, over the coordinate-array
// readers and the writers of the curve framework.
#include "runtime/shapes/polyline_forms.h"

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/curves.h"

namespace {

// Vertices the SVG element and the raster form need: a chain 2, a closed outline 3.
int32_t minimum_numbers(int32_t closed) { return closed ? 6 : 4; }

// Works by name, so the drawing command looks both arrays up itself; a descriptor the caller found
// earlier has to be fetched again afterwards.
void draw_raster(const char* target, const char* coordinates, int32_t closed) {
  if (closed) {
    cmd_draw_polygon(target, coordinates);
  } else {
    cmd_draw_polyline(target, coordinates);
  }
}

// Chooses between the two SVG routes: true sends the stroke through a temporary canvas, false
// writes it as one points element. The paint comes from the PaintRegisters but the clip from the
// target, so the target must be the selected one. An image paint that does not resolve counts as
// no image.
bool stroke_needs_temp_canvas(const ArrayDesc* target) {
  const Paint& paint = paint_registers()->stroke;
  return (paint.kind == kPaintImage && paint_image_resolve(&paint)) || target->draw.clipActive;
}

}  // namespace

void polyline_array_to_point_array(const char* result, const char* target,
                                   const char* coordinates, int32_t closed) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  const ArrayDesc* c = array_find_or_error(coordinates);
  const int32_t n = curve_check_xy_pairs(c);
  int32_t vertices = 0;
  IntPoint* raw = curve_raw_points_from_xy_array(c, n, &vertices);
  // A null list and a lone vertex end alike: the result is still written, with no points, so no
  // earlier content is taken for this call's answer.
  if (!raw || vertices < 2) {
    mem_free(raw);
    curve_points_to_array(result, t, nullptr, 0);
    return;
  }
  IntPoint* pixels = draw_transform_points_copy(t, raw, 0, vertices);
  mem_free(raw);
  // The result may be the coordinate array itself: the pixels are worked out before the
  // array is re-created.
  curve_polyline_pixels_to_array(result, t, pixels, vertices, closed, 0);
  mem_free(pixels);
}

void polyline_array_to_svg(const char* hash_name, const char* target, const char* coordinates,
                           int32_t closed) {
  // Counted in numbers, not vertices, to compare with n below.
  const int32_t minimum = minimum_numbers(closed);
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  const ArrayDesc* c = array_find_or_error(coordinates);
  const int32_t n = curve_check_xy_pairs(c);
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    draw_raster(target, coordinates, closed);
    // The raster copy was drawn by name and may have moved the array, so the descriptor is fetched
    // again before its paint, clip and style are read.
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster) return;
  // Without a hash name the call ends here, but in a mode other than VECTOR the raster copy has
  // already been drawn.
  if (!hash_name || !*hash_name) return;
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);
  if (stroke_needs_temp_canvas(t)) {
    // The canvas has the target's own width and height, so the same coordinates land on the same
    // pixels.
    svg_create_temp_canvas(kSvgStrokeTempCanvas, t, w, h);
    draw_raster(kSvgStrokeTempCanvas, coordinates, closed);
    svg_append_temp_raster(hash_name, target, draw_require_pixel_array(kSvgStrokeTempCanvas), w, h);
    return;
  }
  if (n >= minimum) {
    // The coordinate array is found again: drawing the raster copy may have moved it.
    int32_t vertices = 0;
    IntPoint* pixels = curve_points_from_xy_array(t, array_find_or_error(coordinates), n, &vertices);
    if (pixels && vertices > 0) {
      const rt::string style = svg_stroke_style(t);
      svg_points_element(hash_name, sequence, closed ? "polygon" : "polyline", pixels, vertices,
                         style.c_str());
    }
    // Outside the inner test, so a list that came back with no vertices is released too.
    mem_free(pixels);
  }
  // Reached even when no element was written, so a list too short still leaves a hash with its
  // size recorded.
  svg_write_meta(hash_name, w, h);
}

void cmd_draw_polyline_array(const char* result, const char* target, const char* coordinates) {
  polyline_array_to_point_array(result, target, coordinates, 0);
}

void cmd_draw_polygon_array(const char* result, const char* target, const char* coordinates) {
  polyline_array_to_point_array(result, target, coordinates, 1);
}

void cmd_draw_polyline_svg(const char* hash_name, const char* target, const char* coordinates) {
  polyline_array_to_svg(hash_name, target, coordinates, 0);
}

// Two vertices make n = 4, below the 6 a closed outline needs, so no polygon element is written,
// while cmd_draw_polyline_svg accepts the same list.
void cmd_draw_polygon_svg(const char* hash_name, const char* target, const char* coordinates) {
  polyline_array_to_svg(hash_name, target, coordinates, 1);
}
