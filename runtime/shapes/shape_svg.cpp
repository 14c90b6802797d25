// SVG forms of the DRAW shapes (see shape_svg.h). Element texts grow as needed.
#include "runtime/shapes/shape_svg.h"

#include <optional>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"

namespace {

// Whether the paint is an image paint whose image is there, or the target clips.
bool needs_raster(const ArrayDesc* t, const Paint& paint) {
  // The image is looked up only for an image paint. One whose image does not resolve stays on the
  // vector path, unless the target clips.
  return (paint.kind == kPaintImage && paint_image_resolve(&paint)) || t->draw.clipActive;
}

// The hash found in the frame chain or created in the current frame; the next number.
int64_t open_hash(const char* hash) {
  // The owner frame is looked up first, so a hash that already exists in an outer frame is
  // appended to, not shadowed by a new one. The number is used up even when the caller then finds
  // nothing to draw.
  hash_get_or_create(frame_find_hash_owner(hash), hash);
  return svg_next_sequence(hash);
}

// Draws the raster form onto the named fallback canvas and records it as rect runs.
template <class Draw>
void append_fallback(const char* hash, const char* target, const ArrayDesc* t, int32_t w,
                     int32_t h, const char* canvas, const Draw& draw) {
  // The canvas gets the target's size, so the shape can be drawn on it with the same coordinates.
  // The draw commands take a name, not a descriptor, which is why the canvas is fetched by name
  // again for the append.
  svg_create_temp_canvas(canvas, t, w, h);
  draw(canvas);
  svg_append_temp_raster(hash, target, draw_require_pixel_array(canvas), w, h);
}

// Only the colour channels and alpha are read, not the paint's kind: an image paint whose image
// did not resolve is written with the colour held in the same register.
rt::string fill_style() {
  const Paint& p = paint_registers()->fill;
  rt::string out = "fill=\"";
  out += svg_rgba_text(p.r, p.g, p.b, p.a);
  out += "\"";
  return out;
}

// The text goes in by pointer and length. The temporary key string lives until the end of the full
// call, so its c_str stays valid throughout.
void store(const char* hash, int64_t sequence, const rt::string& text) {
  hash_set_bytes(hash, svg_element_key(sequence).c_str(), text.data(), text.size());
}

// The points element of a closed list: a polyline with every point (outlines) or a
// polygon without the closing point (fills).
void points_element(const char* hash, int64_t sequence, const IntPoint* list, int32_t count,
                    bool filled, const rt::string& style) {
  // An empty list writes no element, though its sequence number has already been taken.
  if (count <= 0) return;
  if (filled) {
    // SVG closes a polygon by itself, so the repeated first point is left off: a rectangle's five
    // points become four. A polyline does not close itself and needs all five.
    svg_points_element(hash, sequence, "polygon", list, shape_open_count(list, count), style.c_str());
  } else {
    svg_points_element(hash, sequence, "polyline", list, count, style.c_str());
  }
}

// The common frame of the circle and ellipse forms: raster copy, mode, hash, fallback.
// element(t, sequence) writes the element; empty() tells a shape without one.
template <class Raster, class Skip, class Element>
void round_shape_svg(const char* hash, const char* target, bool filled, const Raster& raster,
                     const Skip& skip_all, const Element& element) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // The mode is read once, before the raster copy, and this value decides both whether to draw
  // pixels and whether to go on to the SVG part.
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    raster(target);
    // The raster command selects its target by name, so the target is selected again and t
    // refreshed before anything below reads its draw state.
    t = draw_select_target(target);
  }
  // Raster mode ends here with the pixels drawn. In vector mode without a hash name, nothing is
  // drawn or recorded at all.
  if (mode == kOutputRaster || !text_given(hash)) return;
  // The hash is created apart from taking a number, unlike in open_hash: a skipped shape still
  // leaves a hash with its metadata but uses up no sequence number.
  hash_get_or_create(frame_find_hash_owner(hash), hash);
  if (skip_all()) {
    svg_write_meta(hash, w, h);
    return;
  }
  const int64_t sequence = svg_next_sequence(hash);
  const PaintRegisters* reg = paint_registers();
  // The test looks at the paint the shape will really use, so an image in the stroke register does
  // not push a filled shape onto the fallback.
  if (needs_raster(t, filled ? reg->fill : reg->stroke)) {
    // The same raster callable serves the target and the fallback canvas, since it takes the name
    // to draw on. This path returns before svg_write_meta; the size goes to the append instead.
    append_fallback(hash, target, t, w, h, filled ? kSvgFillTempCanvas : kSvgStrokeTempCanvas,
                    raster);
    return;
  }
  element(t, sequence);
  svg_write_meta(hash, w, h);
}

void circle_svg(const char* hash, const char* target, int32_t cx, int32_t cy, int32_t r,
                bool filled) {
  round_shape_svg(
      hash, target, filled,
      [&](const char* name) {
        if (filled) {
          cmd_draw_circle_filled(name, cx, cy, r);
        } else {
          cmd_draw_circle(name, cx, cy, r);
        }
      },
      [&] { return r < 0; },
      [&](ArrayDesc* t, int64_t sequence) {
        const rt::string style = filled ? fill_style() : svg_stroke_style(t);
        // Under a transform the outline need not remain a circle, so it is written as a list of
        // points. Without one, only the centre has to be mapped to pixels and r is written
        // unchanged.
        if (draw_transform_is_active(t)) {
          ShapeList list(shape_circle_capacity(r));
          list.count = shape_circle_points(t, cx, cy, r, list.points, list.capacity);
          points_element(hash, sequence, list.points, list.count, filled, style);
          return;
        }
        int32_t px = 0, py = 0;
        draw_user_to_pixel(&t->draw, cx, cy, &px, &py);
        rt::string text;
        svg_append_format(&text, "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" ", px, py, r);
        text += style;
        text += " />";
        store(hash, sequence, text);
      });
}

void ellipse_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w, int32_t h,
                 bool filled) {
  round_shape_svg(
      hash, target, filled,
      [&](const char* name) {
        if (filled) {
          cmd_draw_ellipse_filled(name, x, y, w, h);
        } else {
          cmd_draw_ellipse(name, x, y, w, h);
        }
      },
      [] { return false; },
      [&](ArrayDesc* t, int64_t sequence) {
        // This is tested here and not in the skip callable above, so an empty ellipse takes a
        // sequence number and gets metadata but no element.
        if (w <= 0 || h <= 0) return;
        const rt::string style = filled ? fill_style() : svg_stroke_style(t);
        if (draw_transform_is_active(t)) {
          ShapeList list(shape_ellipse_capacity(w, h));
          shape_ellipse_points(t, x, y, w, h, list.points, &list.count);
          points_element(hash, sequence, list.points, list.count, filled, style);
          return;
        }
        int32_t bx = 0, by = 0, bw = 0, bh = 0;
        draw_transformed_rect_bounds(&t->draw, x, y, w, h, &bx, &by, &bw, &bh);
        rt::string text;
        // The box counts whole pixels, so its extent between the outer pixel centres is one less
        // than its width. With bx = 10 and bw = 5 the pixels are 10 to 14, giving cx = 10 + 4 *
        // 0.5 = 12 and rx = 2. An even height gives halves: by = 20 and bh = 4 give cy = 21.5 and
        // ry = 1.5.
        svg_append_format(&text, "<ellipse cx=\"%.6g\" cy=\"%.6g\" rx=\"%.6g\" ry=\"%.6g\" ",
                          bx + (bw - 1) * 0.5, by + (bh - 1) * 0.5, (bw - 1) * 0.5,
                          (bh - 1) * 0.5);
        text += style;
        text += " />";
        store(hash, sequence, text);
      });
}

// The rectangle outline forms: raster copy, mode, hash, then the polyline of the list or
// the fallback.
template <class Raster, class Build>
void rect_outline_svg(const char* hash, const char* target, const Raster& raster,
                      const Build& build) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    raster(target);
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash)) return;
  // The number is taken before the size is looked at, so a rectangle of zero or negative size
  // leaves a gap in the sequence.
  const int64_t sequence = open_hash(hash);
  if (needs_raster(t, paint_registers()->stroke)) {
    append_fallback(hash, target, t, w, h, kSvgStrokeTempCanvas, raster);
    return;
  }
  const rt::string style = svg_stroke_style(t);
  // The point capacity is known only once build has looked at the size and radii, so build
  // constructs the list in place. A list left unset means there is no shape: the element is
  // skipped and the metadata still written.
  std::optional<ShapeList> list;
  build(t, list);
  if (list) points_element(hash, sequence, list->points, list->count, false, style);
  svg_write_meta(hash, w, h);
}

// Unlike the outline form, this reads no output mode and makes no raster copy on the target:
// raster is called only to fill the fallback canvas when the paint or a clip needs pixels.
template <class Raster, class Build>
void rect_filled_svg(const char* hash, const char* target, const Raster& raster,
                     const Build& build) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  if (!text_given(hash)) return;
  const int64_t sequence = open_hash(hash);
  if (needs_raster(t, paint_registers()->fill)) {
    append_fallback(hash, target, t, w, h, kSvgFillTempCanvas, raster);
    return;
  }
  std::optional<ShapeList> list;
  build(t, list);
  if (list) points_element(hash, sequence, list->points, list->count, true, fill_style());
  svg_write_meta(hash, w, h);
}

// The list of a rectangle, or of a rounded one whose clamped radii are not both below 1.
void rect_list(ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h,
               std::optional<ShapeList>& out) {
  if (w <= 0 || h <= 0) return;
  // Four corners and the closing point that repeats the first; points_element relies on that
  // closed form for both outlines and fills.
  out.emplace(5);
  shape_rect_corner_points(t, x, y, w, h, out->points, &out->count);
}

void roundrect_list(ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx,
                    int32_t ry, std::optional<ShapeList>& out) {
  if (w <= 0 || h <= 0) return;
  const bool transform = draw_transform_is_active(t);
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  draw_transformed_rect_bounds(&t->draw, x, y, w, h, &bx, &by, &bw, &bh);
  // The radii are clamped against the box the points are built from: the user size when a
  // transform is active, as the corners are then laid out in user coordinates, and the pixel box
  // otherwise. Clamping against the other box could let the corners overlap wherever the two sizes
  // differ.
  if (transform) {
    shape_clamp_corner_radii(w, h, &rx, &ry);
  } else {
    shape_clamp_corner_radii(bw, bh, &rx, &ry);
  }
  // Both radii must be below 1 to fall back to plain corners; clamped radii of 0 and 3 still take
  // the rounded path. The plain list starts again from the user coordinates, as it does its own
  // mapping.
  if (rx < 1 && ry < 1) {
    rect_list(t, x, y, w, h, out);
    return;
  }
  if (transform) {
    out.emplace(shape_roundrect_user_capacity(w, h, rx, ry));
    shape_roundrect_user_points(t, x, y, w, h, rx, ry, out->points, &out->count);
  } else {
    // The capacity is worked out from the same clamped radii and box as the points, and the two
    // calls must stay in step. No target is passed to the point builder because the box is already
    // in pixels.
    out.emplace(shape_roundrect_capacity(bw, bh, rx, ry));
    shape_roundrect_pixel_points(bx, by, bw, bh, rx, ry, out->points, &out->count);
  }
}

}  // namespace

void cmd_draw_circle_svg(const char* hash, const char* target, int32_t cx, int32_t cy, int32_t r) {
  circle_svg(hash, target, cx, cy, r, false);
}

void cmd_draw_circle_filled_svg(const char* hash, const char* target, int32_t cx, int32_t cy,
                                int32_t r) {
  circle_svg(hash, target, cx, cy, r, true);
}

void cmd_draw_ellipse_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                          int32_t h) {
  ellipse_svg(hash, target, x, y, w, h, false);
}

void cmd_draw_ellipse_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                                 int32_t w, int32_t h) {
  ellipse_svg(hash, target, x, y, w, h, true);
}

void cmd_draw_rect_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
  // Both callables capture the arguments by reference, which holds because they run before this
  // call returns. The first takes a name so that it can draw on the target or on the fallback
  // canvas.
  rect_outline_svg(
      hash, target, [&](const char* name) { cmd_draw_rect(name, x, y, w, h); },
      [&](ArrayDesc* t, std::optional<ShapeList>& out) { rect_list(t, x, y, w, h, out); });
}

void cmd_draw_rect_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                              int32_t w, int32_t h) {
  rect_filled_svg(
      hash, target, [&](const char* name) { cmd_draw_rect_filled(name, x, y, w, h); },
      [&](ArrayDesc* t, std::optional<ShapeList>& out) { rect_list(t, x, y, w, h, out); });
}

void cmd_draw_roundrect_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                            int32_t h, int32_t rx, int32_t ry) {
  rect_outline_svg(
      hash, target, [&](const char* name) { cmd_draw_roundrect(name, x, y, w, h, rx, ry); },
      [&](ArrayDesc* t, std::optional<ShapeList>& out) { roundrect_list(t, x, y, w, h, rx, ry, out); });
}

void cmd_draw_roundrect_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                                   int32_t w, int32_t h, int32_t rx, int32_t ry) {
  rect_filled_svg(
      hash, target, [&](const char* name) { cmd_draw_roundrect_filled(name, x, y, w, h, rx, ry); },
      [&](ArrayDesc* t, std::optional<ShapeList>& out) { roundrect_list(t, x, y, w, h, rx, ry, out); });
}

void cmd_draw_arc_svg(const char* hash, const char* target, int32_t cx, int32_t cy, int32_t r,
                      double start, double end, const char* dir, int32_t pie) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    cmd_draw_arc(target, cx, cy, r, start, end, dir, pie);
    t = draw_select_target(target);
  }
  if (mode == kOutputRaster || !text_given(hash)) return;
  const rt::string style = svg_stroke_style(t);
  const int64_t sequence = open_hash(hash);
  // As in the other forms, a clip or a resolved image paint replaces the polyline with the rect
  // runs of a raster drawing made with the same arguments.
  if (needs_raster(t, paint_registers()->stroke)) {
    append_fallback(hash, target, t, w, h, kSvgStrokeTempCanvas, [&](const char* name) {
      cmd_draw_arc(name, cx, cy, r, start, end, dir, pie);
    });
    return;
  }
  // A negative radius, or a point list that comes out empty, writes no element; the number is used
  // up and the metadata is still written below.
  if (r >= 0) {
    ShapeList list(shape_arc_capacity(r));
    list.count = shape_arc_points(t, cx, cy, r, start, end, dir, pie, list.points, list.capacity);
    if (list.count > 0) {
      // The points go out as a polyline in the stroke style whether or not pie is set, with no
      // closing point dropped, so any closing lines must already be in the list.
      svg_points_element(hash, sequence, "polyline", list.points, list.count, style.c_str());
    }
  }
  svg_write_meta(hash, w, h);
}
