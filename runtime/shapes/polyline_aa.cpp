// The supersampled stroke of separated point lists and the canvas it shares with the
// parametric curves.
#include "runtime/shapes/polyline_aa.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/point_runs.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Cells of the target's storage that hold pixels of the width x height picture.
int64_t held_cells(const ArrayDesc* target, int32_t width, int32_t height) {
  // The result is counted in cells, four to a pixel, and is never negative. It can be less than
  // the full picture when the array is shorter than width * height * 4, and the readers and
  // writers below stop there.
  int64_t have = array_slot_count(target) - array_option_base();
  return std::max<int64_t>(0, std::min(have, static_cast<int64_t>(width) * height * 4));
}

// Strokes each run as its own open polyline, so no line is drawn across a separator. A run of one
// point has no segment and leaves no mark.
void stroke_runs(ArrayDesc* target, int32_t width, int32_t height, const IntPoint* points,
                 int32_t count) {
  int32_t position = 0, start = 0, end = 0;
  while (curve_next_point_run(points, count, kCurveRunSeparator, &position, &start, &end)) {
    if (end - start >= 2) draw_polyline_raster(target, width, height, points + start, end - start, 0);
  }
}

// The canvas size check of curve_aa_canvas_begin: the fatal too_large_message beyond the
// limits.
void check_canvas(int32_t width, int32_t height, int32_t factor, const char* too_large_message) {
  // The products are formed in 64 bits, and the sides are limited before they are multiplied
  // together. The last test is on the highest index, base + cells - 1, because the storage is
  // addressed by an int32 upper index.
  int64_t w = static_cast<int64_t>(width) * factor;
  int64_t h = static_cast<int64_t>(height) * factor;
  if (w < 1 || w > kCurveAaMaxSide || h < 1 || h > kCurveAaMaxSide) rt_raise_error(too_large_message);
  int64_t cells = 4 * w * h;
  if (cells < 1 || cells > kCurveAaMaxCells) rt_raise_error(too_large_message);
  if (array_option_base() + cells - 1 > INT32_MAX) rt_raise_error(too_large_message);
}

// One open polyline of count points, already in canvas pixels.
struct FinePolyline {
  const IntPoint* points;
  int32_t count;
};

// Stroke callback for points that are already in canvas pixels: the whole list is one polyline,
// with no search for separators. Fewer than two points draw nothing.
void draw_fine_polyline(ArrayDesc* canvas, int32_t width, int32_t height, void* context) {
  const auto* line = static_cast<const FinePolyline*>(context);
  if (line->count >= 2) draw_polyline_raster(canvas, width, height, line->points, line->count, 0);
}

// The runs of scaled points, count of them, as a whole-canvas stroke.
struct ScaledRuns {
  const IntPoint* points;
  int32_t count;
};

// Stroke callback for a list that may hold separators; it goes through stroke_runs, as the direct
// and whole-canvas paths do.
void draw_scaled_runs(ArrayDesc* canvas, int32_t width, int32_t height, void* context) {
  const auto* runs = static_cast<const ScaledRuns*>(context);
  stroke_runs(canvas, width, height, runs->points, runs->count);
}

// The points scaled by factor in 64 bits; a point whose scaled coordinates leave int32 (or
// would read as a separator) is dropped, and its neighbours join across it. The count kept.
int32_t scale_points(const IntPoint* points, int32_t count, int32_t factor, IntPoint* scaled) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (points[i].x == kCurveRunSeparator) {
      // Separators are copied and not multiplied, since a scaled INT32_MIN would leave int32 and
      // the two runs would be joined.
      scaled[kept++] = IntPoint{kCurveRunSeparator, kCurveRunSeparator};
      continue;
    }
    int64_t x = static_cast<int64_t>(points[i].x) * factor;
    int64_t y = static_cast<int64_t>(points[i].y) * factor;
    // The lower limit for x excludes INT32_MIN itself, which is the separator value, while y may
    // take it. At factor 8 an x of 300000000 becomes 2400000000, above 2147483647, and the point
    // is dropped.
    if (x <= INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
    scaled[kept++] = IntPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  }
  return kept;
}

}  // namespace

void curve_aa_canvas_begin(CurveAaCanvas* aa, const ArrayDesc* target, int32_t width,
                         int32_t height, int32_t factor, const char* too_large_message) {
  *aa = CurveAaCanvas{};
  // The paint registers are saved before the canvas state is loaded into them at the end of this
  // function; curve_aa_canvas_finish puts them back. Each begin that returns therefore needs its
  // finish, with the same target and size, after the drawing on aa->canvas.
  aa->saved = *paint_registers();
  check_canvas(width, height, factor, too_large_message);
  int64_t w = static_cast<int64_t>(width) * factor;
  int64_t h = static_cast<int64_t>(height) * factor;
  int64_t cells = 4 * w * h;
  int64_t base = array_option_base();
  aa->width = static_cast<int32_t>(w);
  aa->height = static_cast<int32_t>(h);
  aa->factor = factor;

  // A record of no frame: every field zero but what the stroke needs of the target.
  auto* canvas = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
  // An upper index one below the base describes an array with no elements until the storage is
  // installed.
  canvas->upper_index = static_cast<int32_t>(base - 1);
  ElemKind kind = array_elem_kind(target);
  if (kind == ElemKind::kValue) kind = ElemKind::kF64;  // the canvas holds numbers only
  array_install_new_storage(canvas, static_cast<int32_t>(base + cells - 1), kind);
  canvas->width = aa->width;
  canvas->height = aa->height;
  const DrawState& ts = target->draw;
  DrawState& cs = canvas->draw;
  cs.pen = ts.pen;
  cs.stroke = ts.stroke;
  cs.fill = ts.fill;
  cs.strokeFollowsPen = ts.strokeFollowsPen;
  cs.fillFollowsPen = ts.fillFollowsPen;
  cs.strokeTileMode = ts.strokeTileMode;
  cs.fillTileMode = ts.fillTileMode;
  cs.opacity = ts.opacity;
  cs.blendMode = ts.blendMode;
  cs.dashCap = ts.dashCap;
  cs.penCap = ts.penCap;
  cs.penJoin = ts.penJoin;
  cs.penMiterLimit = ts.penMiterLimit;
  // Lengths are scaled with the canvas so that the averaged stroke comes out at its usual size: a
  // pen of 3 at factor 4 is 12 canvas pixels wide. A width below 1 counts as 1, and the product is
  // clamped to int32.
  cs.penWidth = num_clamp_int32(static_cast<int64_t>(std::max(ts.penWidth, 1)) * factor);
  if (ts.dashCount > 0 && ts.dashPattern != nullptr) {
    // The canvas gets its own pattern because its dash lengths differ from the target's: a dash of
    // 5 at factor 4 is stored as 20.
    cs.dashPattern = static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(ts.dashCount)));
    for (int32_t i = 0; i < ts.dashCount; ++i) cs.dashPattern[i] = ts.dashPattern[i] * factor;
    cs.dashCount = ts.dashCount;
  }
  aa->canvas = canvas;

  // Each target pixel fills its n x n block, read and written straight from the storage.
  int64_t held = held_cells(target, width, height);
  int64_t cw = aa->width;
  array_visit_slots(target, [&](auto src) {
    array_visit_slots_mut(canvas, kind, [&](auto dst) {
      using D = std::remove_reference_t<decltype(dst.slots[0])>;
      // The visitor is compiled for every slot type, but the byte copy below only suits plain
      // numbers. The canvas kind was changed from kValue to kF64 above, so the numeric branch
      // covers that case too.
      if constexpr (std::is_arithmetic_v<D>) {
        for (int64_t y = 0; y < height; ++y) {
          for (int64_t x = 0; x < width; ++x) {
            int64_t from = 4 * (y * width + x);
            // Only pixels with all four cells in storage are copied. Since the index grows with x
            // and y, every later row stops at its first pixel as well.
            if (from + 4 > held) break;
            D v[4];
            for (int c = 0; c < 4; ++c) v[c] = static_cast<D>(slot_number(src.slots[base + from + c]));
            for (int64_t i = 0; i < factor; ++i) {
              // With width 10 and factor 2 the canvas is 20 wide, so pixel (3, 1) starts at cell 4
              // * (2 * 20 + 6) = 184 after the base, and its second row at 4 * (3 * 20 + 6) = 264.
              D* row = &dst.slots[base + 4 * ((y * factor + i) * cw + x * factor)];
              for (int64_t j = 0; j < factor; ++j) std::memcpy(row + 4 * j, v, sizeof v);
            }
          }
        }
      }
    });
  });
  // Loaded last, once the scaled pen width and dashes are in place, so the registers describe the
  // canvas and not the target.
  paint_load_state(&canvas->draw);
}

// Shrinks the canvas back into the target by averaging each factor x factor block, one target row
// at a time, then restores the saved registers and destroys the canvas. The canvas began as a copy
// of the target, so blocks the stroke did not touch average to the old pixel.
void curve_aa_canvas_finish(CurveAaCanvas* aa, ArrayDesc* target, int32_t width, int32_t height) {
  ArrayDesc* canvas = aa->canvas;
  int64_t base = array_option_base();
  int64_t n = aa->factor;
  int64_t cw = aa->width;
  int64_t held = held_cells(target, width, height);
  int64_t row_cells = static_cast<int64_t>(width) * 4;
  double* row = static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(row_cells)));
  // Each channel is a plain mean over the block: at factor 2, samples 255, 255, 0 and 0 sum to 510
  // and give 510 / 4 = 127.5.
  double area = static_cast<double>(n) * static_cast<double>(n);
  for (int64_t y = 0; y < height; ++y) {
    std::fill(row, row + row_cells, 0.0);
    array_visit_slots(canvas, [&](auto span) {
      for (int64_t i = 0; i < n; ++i) {
        const auto* line = &span.slots[base + 4 * ((y * n + i) * cw)];
        for (int64_t cx = 0; cx < cw; ++cx) {
          // Integer division maps canvas columns to their target pixel: at factor 4, columns 0 to
          // 3 add to pixel 0 and columns 4 to 7 to pixel 1.
          double* sum = row + 4 * (cx / n);
          for (int c = 0; c < 4; ++c) sum[c] += slot_number(line[4 * cx + c]);
        }
      }
    });
    for (int64_t k = 0; k < row_cells; ++k) row[k] /= area;
    int64_t first = y * row_cells;
    // A target shorter than the picture gets only the cells it holds: the last row may be written
    // in part, and rows beyond it give a count of zero or less and are skipped.
    int64_t count = std::min(row_cells, held - first);
    if (count > 0) array_write_numbers(target, base + first, count, row);
  }
  mem_free(row);
  *paint_registers() = aa->saved;
  array_destroy(canvas);
  aa->canvas = nullptr;
}

void curve_draw_polyline_aa(ArrayDesc* target, int32_t width, int32_t height,
                          const IntPoint* points, int32_t count, int32_t factor) {
  curve_draw_polyline_aa_strips(target, width, height, points, count, factor, kAaStripBytes);
}

void curve_draw_polyline_aa_strips(ArrayDesc* target, int32_t width, int32_t height,
                                   const IntPoint* points, int32_t count, int32_t factor,
                                   int64_t strip_bytes) {
  if (target == nullptr || points == nullptr || count <= 0) return;
  // Without supersampling there is nothing to divide into strips, and the canvas variant strokes
  // straight onto the target.
  if (factor <= 1) {
    curve_draw_polyline_aa_canvas(target, width, height, points, count, factor);
    return;
  }
  // The size is checked before the target is made unique and the list is allocated, so a refused
  // size has changed and allocated nothing here.
  check_canvas(width, height, factor, kDrawMsgCurveAaTooLarge);
  array_make_unique(target);
  auto* scaled = static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(count)));
  // At most one point is written for each one read, so a block of count points is large enough.
  // The points stay in use through runs until the stroke call returns, and only then is the block
  // freed.
  const int32_t kept = scale_points(points, count, factor, scaled);
  ScaledRuns runs{scaled, kept};
  AaWholeStroke stroke{draw_scaled_runs, &runs, 0, 0, -1, -1};
  bool any = false;
  for (int32_t i = 0; i < kept; ++i) {
    // A separator's INT32_MIN would pull the minimum bounds far outside the figure. The flag any
    // is needed because the list may begin with separators, so index 0 cannot be relied on to set
    // the first bounds. With no ordinary point left, the initial 0, 0, -1, -1 stays.
    if (scaled[i].x == kCurveRunSeparator) continue;
    stroke.min_x = any ? std::min<int64_t>(stroke.min_x, scaled[i].x) : scaled[i].x;
    stroke.max_x = any ? std::max<int64_t>(stroke.max_x, scaled[i].x) : scaled[i].x;
    stroke.min_y = any ? std::min<int64_t>(stroke.min_y, scaled[i].y) : scaled[i].y;
    stroke.max_y = any ? std::max<int64_t>(stroke.max_y, scaled[i].y) : scaled[i].y;
    any = true;
  }
  stroke_supersampled_whole_canvas_any_paint(target, width, height, factor, stroke, strip_bytes);
  mem_free(scaled);
}

void curve_draw_polyline_aa_canvas(ArrayDesc* target, int32_t width, int32_t height,
                                   const IntPoint* points, int32_t count, int32_t factor) {
  if (target == nullptr || points == nullptr || count <= 0) return;
  array_make_unique(target);
  if (factor <= 1) {
    stroke_runs(target, width, height, points, count);
    return;
  }
  // The order matters here: begin copies the target and loads the scaled paint, the stroke then
  // needs points scaled by the same factor, and finish writes the averages back over the target.
  CurveAaCanvas aa;
  curve_aa_canvas_begin(&aa, target, width, height, factor, kDrawMsgCurveAaTooLarge);
  auto* scaled = static_cast<IntPoint*>(mem_alloc(sizeof(IntPoint) * static_cast<size_t>(count)));
  const int32_t kept = scale_points(points, count, factor, scaled);
  stroke_runs(aa.canvas, aa.width, aa.height, scaled, kept);
  mem_free(scaled);
  curve_aa_canvas_finish(&aa, target, width, height);
}

void curve_aa_canvas_check(int32_t width, int32_t height, int32_t factor,
                           const char* too_large_message) {
  check_canvas(width, height, factor, too_large_message);
}

void curve_draw_fine_polyline_aa(ArrayDesc* target, int32_t width, int32_t height,
                                 const IntPoint* points, int32_t count, int32_t factor,
                                 int64_t strip_bytes, const char* too_large_message) {
  // A factor of 1 or less draws nothing here, unlike in curve_draw_polyline_aa, so the caller has
  // to stroke that case itself.
  if (target == nullptr || factor <= 1) return;
  check_canvas(width, height, factor, too_large_message);
  array_make_unique(target);
  // A missing list becomes a line of zero points, which skips the bounds loop and makes the
  // callback draw nothing. The points are in canvas pixels already and are used without scaling.
  FinePolyline line{points, points != nullptr ? count : 0};
  AaWholeStroke stroke{draw_fine_polyline, &line, 0, 0, -1, -1};
  for (int32_t i = 0; line.count >= 2 && i < line.count; ++i) {
    // Index 0 can set the first bounds because this list is taken as one polyline in which every
    // point counts.
    stroke.min_x = i > 0 ? std::min<int64_t>(stroke.min_x, points[i].x) : points[i].x;
    stroke.max_x = i > 0 ? std::max<int64_t>(stroke.max_x, points[i].x) : points[i].x;
    stroke.min_y = i > 0 ? std::min<int64_t>(stroke.min_y, points[i].y) : points[i].y;
    stroke.max_y = i > 0 ? std::max<int64_t>(stroke.max_y, points[i].y) : points[i].y;
  }
  stroke_supersampled_whole_canvas_any_paint(target, width, height, factor, stroke, strip_bytes);
}
