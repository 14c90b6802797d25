// DRAW ARROW in its three forms over one pixel-space geometry. Element texts grow as
// needed; the point-array form is worked out whole before the result array is re-created.
#include "runtime/shapes/arrow.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Directions and lengths at or below this count as zero.
constexpr double kArrowEpsilon = 1e-9;

// English words match in either case through the ASCII comparison, so "fill" and "Fill" both
// select FILL.
bool word_is(const char* word, const char* english) { return text_ascii_equal_nocase(word, english); }
// The Japanese words have no upper or lower case, so they are compared byte for byte.
bool word_is_exactly(const char* word, const char* japanese) { return std::strcmp(word, japanese) == 0; }

// The result is at least 1, with or without a target, so a pen width of 0 still gives a head of
// visible size.
double pen_width_of(const ArrayDesc* target) {
  if (!target || target->draw.penWidth < 1) return 1;
  return target->draw.penWidth;
}

// Everything the three forms need of one arrow, in pixel space.
struct ArrowShape {
  // x1, y1, x2, y2 of the line after it has been shortened for the heads, not the ends the caller
  // asked for.
  int32_t line[4];
  ArrowPoint end_head[kArrowHeadMaxPoints];
  ArrowPoint start_head[kArrowHeadMaxPoints];
  // A count of 0 means that head is absent; its corner list then holds only zeros and must not be
  // drawn.
  int32_t end_count, start_count;
};

// All three forms get their arrow here, so the raster, array and SVG results share one geometry.
// Only the two end points go through the target's transform; the head size comes from the pen
// width and scale, in pixels.
ArrowShape arrow_shape(const ArrayDesc* t, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       double scale, int32_t style, int32_t side) {
  int32_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  draw_transform_point_pair(t, x1, y1, x2, y2, &px1, &py1, &px2, &py2);
  ArrowShape s{};
  shape_arrow_geometry(t, px1, py1, px2, py2, scale, style, side, &s.line[0], &s.line[1],
                       &s.line[2], &s.line[3], s.end_head, &s.end_count, s.start_head,
                       &s.start_count);
  return s;
}

// Draws one head with the target's stroke settings. Three corners are enough for each style, so
// the repeated fourth corner of FILL and OUTLINE is not passed on.
void draw_head(ArrayDesc* t, int32_t w, int32_t h, const ArrowPoint* head, int32_t count,
               int32_t style) {
  if (count <= 0) return;
  if (style == kArrowFill) {
    // The filled triangle keeps its fractional corners; the two stroked styles below round theirs
    // to whole pixels.
    const double xy[6] = {head[0].x, head[0].y, head[1].x, head[1].y, head[2].x, head[2].y};
    paint_stroke_polygon(t, w, h, xy, 3, 0, 0);
    return;
  }
  IntPoint corners[3];
  for (int i = 0; i < 3; ++i) corners[i] = {num_round_int32(head[i].x), num_round_int32(head[i].y)};
  // LINE and OUTLINE send the same three corners. The last argument alone tells them apart: 1
  // closes the triangle, 0 leaves an open V.
  draw_polyline_raster(t, w, h, corners, 3, style == kArrowOutline ? 1 : 0);
}

// Appends exactly two values. The element total in cmd_draw_arrow_array relies on that.
void push_user_point(const ArrayDesc* t, rt::vector<double>* out, int32_t px, int32_t py) {
  int32_t ux = 0, uy = 0;
  draw_pixel_to_user(t, px, py, &ux, &uy);
  out->push_back(ux);
  out->push_back(uy);
}

// Appends 2 + 2 * count values, or none for an absent head: 10 for a FILL head with 4 corners, 8
// for a LINE head with 3. The total in cmd_draw_arrow_array uses the same sum, so change both
// together.
void push_head(const ArrayDesc* t, rt::vector<double>* out, const ArrowPoint* head, int32_t count) {
  if (count <= 0) return;
  out->push_back(rt_null_value());
  out->push_back(rt_null_value());
  for (int32_t i = 0; i < count; ++i) {
    push_user_point(t, out, num_round_int32(head[i].x), num_round_int32(head[i].y));
  }
}

// "<polygon ...>" or "<polyline ...>" of a head's first three corners.
rt::string head_element(const ArrowPoint* head, int32_t style, const rt::string& colour,
                        const rt::string& attributes) {
  rt::string text;
  // %.6g keeps six significant digits, so a corner at 1234.5678 is written as 1234.57.
  svg_append_format(&text, "<%s points=\"%.6g,%.6g %.6g,%.6g %.6g,%.6g\" ",
                    style == kArrowLine ? "polyline" : "polygon", head[0].x, head[0].y,
                    head[1].x, head[1].y, head[2].x, head[2].y);
  // A filled head takes the stroke colour as its fill and has no outline of its own, so the pen
  // attributes are left out. The other styles are stroked like the line and need them.
  if (style == kArrowFill) {
    svg_append_format(&text, "fill=\"%s\" />", colour.c_str());
  } else {
    svg_append_format(&text, "fill=\"none\" stroke=\"%s\" %s />", colour.c_str(),
                      attributes.c_str());
  }
  return text;
}

// The key comes from the sequence number alone, so the caller must advance it after each element
// or the next one would replace this one.
void store_element(const char* hash_name, int64_t sequence, const rt::string& text) {
  hash_set_bytes(hash_name, svg_element_key(sequence).c_str(), text.data(), text.size());
}

}  // namespace

// Null is tested before the first character is read. The raise at the end does not return, which
// is why no value follows it.
int32_t shape_arrow_style(const char* word) {
  if (!word || !*word || word_is(word, "FILL")) return kArrowFill;
  if (word_is(word, "LINE")) return kArrowLine;
  if (word_is(word, "OUTLINE")) return kArrowOutline;
  rt_raise_error(kDrawMsgArrowStyle);
}

int32_t shape_arrow_side(const char* word) {
  if (!word || !*word || word_is(word, "END") || word_is_exactly(word, "終点")) return kArrowEnd;
  if (word_is(word, "START") || word_is_exactly(word, "始点")) return kArrowStart;
  if (word_is(word, "BOTH") || word_is_exactly(word, "両方") || word_is_exactly(word, "両端")) {
    return kArrowBoth;
  }
  rt_raise_error(kDrawMsgArrowSide);
}

// A comparison with NaN is false, so this single test sends NaN, 0 and negative scales to 1.
double shape_scale_or_one(double scale) { return scale > 0 ? scale : 1.0; }

int32_t shape_arrow_head_count(int32_t style) { return style == kArrowLine ? 3 : 4; }

// Steps back from the tip by length to the middle of the base, then half the width to either side.
// With tip (100, 50), direction (1, 0), length 4 and width 3 the base middle is (96, 50) and the
// corners are (96, 51.5), (100, 50) and (96, 48.5). The direction must have length 1, or the head
// is stretched.
int32_t shape_arrow_head_points(double tip_x, double tip_y, double dx, double dy, double length,
                                double width, int32_t style, ArrowPoint* out, int32_t* count) {
  const int32_t n = shape_arrow_head_count(style);
  if (!out || !count) return n;
  const double qx = tip_x - dx * length;
  const double qy = tip_y - dy * length;
  const double h = width / 2;
  out[0] = {qx - dy * h, qy + dx * h};
  out[1] = {tip_x, tip_y};
  out[2] = {qx + dy * h, qy - dx * h};
  if (n == 4) out[3] = out[0];
  *count = n;
  return n;
}

// Works in three steps: a unit direction and the head lengths, then the shortened line ends, then
// the corners of each wanted head.
void shape_arrow_geometry(const ArrayDesc* target, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, double scale, int32_t style, int32_t side,
                          int32_t* line_x1, int32_t* line_y1, int32_t* line_x2,
                          int32_t* line_y2, ArrowPoint* end_head, int32_t* end_count,
                          ArrowPoint* start_head, int32_t* start_count) {
  // Both counts are cleared first, because the corner function is called only for heads that
  // exist.
  if (end_count) *end_count = 0;
  if (start_count) *start_count = 0;
  const double s = shape_scale_or_one(scale);
  const double pw = pen_width_of(target);
  const double head_length = kArrowHeadLength * pw * s;
  const double head_width = kArrowHeadWidth * pw * s;

  // Widened before subtracting: the difference of two int32 values can overflow int32.
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  const double distance = std::hypot(dx, dy);
  // An arrow of no length has no direction, so it points right and the division by distance is
  // skipped.
  double ux = 1, uy = 0;
  if (distance > kArrowEpsilon) {
    ux = dx / distance;
    uy = dy / distance;
  }
  const bool has_start = side == kArrowStart || side == kArrowBoth;
  const bool has_end = side == kArrowEnd || side == kArrowBoth;
  double ls = has_start ? head_length : 0;
  double le = has_end ? head_length : 0;
  double k = 1;
  // Shrinks both heads by one factor when they do not fit. With a distance of 6 and two heads of
  // length 4, k is 6 / 8 = 0.75 and each becomes 3, so their bases meet in the middle. The width
  // is not reduced. At distance 0 the heads keep their full length.
  if (distance > kArrowEpsilon && ls + le > distance) k = distance / (ls + le);
  if (k < 0) k = 0;
  ls *= k;
  le *= k;

  double sx = x1, sy = y1, ex = x2, ey = y2;
  // A closed head covers the end of the line, so the line stops at its base; otherwise a thick
  // line would show beside the narrow tip. The open V has nothing to cover it, so there the line
  // runs on to the tip.
  if (style != kArrowLine) {
    if (has_start) {
      sx += ux * ls;
      sy += uy * ls;
    }
    if (has_end) {
      ex -= ux * le;
      ey -= uy * le;
    }
  }
  if (line_x1) *line_x1 = num_round_int32(sx);
  if (line_y1) *line_y1 = num_round_int32(sy);
  if (line_x2) *line_x2 = num_round_int32(ex);
  if (line_y2) *line_y2 = num_round_int32(ey);
  // The tip is the requested end point, not the shortened ex, ey, and le is the length after
  // shrinking, so the base falls where the line stops.
  if (has_end) shape_arrow_head_points(x2, y2, ux, uy, le, head_width, style, end_head, end_count);
  if (has_start) {
    // The direction is reversed so that the start head points away from the line.
    shape_arrow_head_points(x1, y1, -ux, -uy, ls, head_width, style, start_head, start_count);
  }
}

void cmd_draw_arrow(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    double scale, const char* style, const char* side) {
  const int32_t style_code = shape_arrow_style(style);
  const int32_t side_code = shape_arrow_side(side);
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // Done before any pixel is written. The array form only reads the target and does not call it.
  array_make_unique(t);
  const ArrowShape s = arrow_shape(t, x1, y1, x2, y2, scale, style_code, side_code);
  const IntPoint line[2] = {{s.line[0], s.line[1]}, {s.line[2], s.line[3]}};
  // The line goes first so that the heads are painted over its ends.
  draw_polyline_raster(t, w, h, line, 2, 0);
  draw_head(t, w, h, s.end_head, s.end_count, style_code);
  draw_head(t, w, h, s.start_head, s.start_count, style_code);
}

void cmd_draw_arrow_array(const char* result, const char* target, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2, double scale, const char* style,
                          const char* side) {
  const int32_t style_code = shape_arrow_style(style);
  const int32_t side_code = shape_arrow_side(side);
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  const ArrowShape s = arrow_shape(t, x1, y1, x2, y2, scale, style_code, side_code);

  // Counted in 64 bits: a line across the whole int32 plane has over 2^32 pixels.
  const int64_t n = draw_line_point_count(s.line[0], s.line[1], s.line[2], s.line[3]);
  // Each pixel and corner takes two elements, and each head adds a NULL pair. A line of 10 pixels
  // with two FILL heads gives 20 + 10 + 10 = 40.
  int64_t total = 2 * n;
  if (s.end_count > 0) total += 2 + 2 * static_cast<int64_t>(s.end_count);
  if (s.start_count > 0) total += 2 + 2 * static_cast<int64_t>(s.start_count);
  const int64_t base = array_option_base();
  // Checked before the reserve and before the result is re-created, so an arrow that is too long
  // stops here with the old result array still in place.
  if (base + total - 1 > kMaxDimUpperIndex) rt_raise_error(kDrawMsgCurveOutOfMemory);

  rt::vector<double> values;
  values.reserve(static_cast<size_t>(total));
  draw_bresenham_pixels(s.line[0], s.line[1], s.line[2], s.line[3], [&](int64_t x, int64_t y) {
    push_user_point(t, &values, static_cast<int32_t>(x), static_cast<int32_t>(y));
  });
  push_head(t, &values, s.end_head, s.end_count);
  push_head(t, &values, s.start_head, s.start_count);

  // Nothing reads t from here on, so the result may carry the same name as the target.
  ArrayDesc* d = cmd_dim(result, static_cast<double>(base + total - 1));
  array_write_numbers(d, base, total, values.data());
  d->used_count = static_cast<int32_t>(total);
}

void cmd_draw_arrow_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2, double scale, const char* style,
                        const char* side) {
  const int32_t style_code = shape_arrow_style(style);
  const int32_t side_code = shape_arrow_side(side);
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // The mode is read once, before the nested raster call, and decides both the raster copy and the
  // recording.
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    cmd_draw_arrow(target, x1, y1, x2, y2, scale, style, side);
    // The nested command selects the target itself, so the descriptor is fetched again instead of
    // trusting the earlier pointer.
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash_name)) return;
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  int64_t sequence = svg_next_sequence(hash_name);

  const Paint& paint = paint_registers()->stroke;
  // An image paint counts only if its image can be resolved; otherwise the arrow is recorded as
  // vector elements in the paint's colour.
  const bool image_paint = paint.kind == kPaintImage && paint_image_resolve(&paint);
  if (image_paint || t->draw.clipActive) {
    // The arrow is drawn on a temporary canvas of the target's size, and the resulting pixels are
    // recorded in place of line and polygon elements.
    svg_create_temp_canvas(kSvgStrokeTempCanvas, t, w, h);
    cmd_draw_arrow(kSvgStrokeTempCanvas, x1, y1, x2, y2, scale, style, side);
    svg_append_temp_raster(hash_name, target, draw_require_pixel_array(kSvgStrokeTempCanvas), w, h);
    return;
  }

  const ArrowShape s = arrow_shape(t, x1, y1, x2, y2, scale, style_code, side_code);
  const rt::string colour = svg_rgba_text(paint.r, paint.g, paint.b, paint.a);
  const rt::string attributes = svg_stroke_attributes(t);
  rt::string line;
  svg_append_format(&line, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" %s />",
                    s.line[0], s.line[1], s.line[2], s.line[3], colour.c_str(),
                    attributes.c_str());
  // Elements are numbered line, end head, start head, the same order as in the raster form.
  store_element(hash_name, sequence++, line);
  if (s.end_count > 0) {
    store_element(hash_name, sequence++, head_element(s.end_head, style_code, colour, attributes));
  }
  if (s.start_count > 0) {
    store_element(hash_name, sequence++,
                  head_element(s.start_head, style_code, colour, attributes));
  }
  svg_write_meta(hash_name, w, h);
}
