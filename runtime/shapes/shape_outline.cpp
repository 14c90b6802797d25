// Shared pieces of the shapes' raster forms (see shape_outline.h).
#include "runtime/shapes/shape_outline.h"

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/polygon_fill.h"
#include "runtime/shapes/shape_points.h"

// Draws and fills point lists that may end on a copy of their first point. Stroke and fill both
// pass through shape_open_count, so the repeated end adds no zero-length edge, and the drawing
// call joins last to first. ShapeList owns the buffer such lists are built in.
ShapeList::ShapeList(int32_t c) : points(shape_point_list_new(c)), capacity(c) {}

ShapeList::~ShapeList() { mem_free(points); }

int32_t shape_open_count(const IntPoint* list, int32_t count) {
  // Needing two points keeps a lone point from matching itself and shrinking to an empty list.
  if (list && count >= 2 && list[0].x == list[count - 1].x && list[0].y == list[count - 1].y) {
    return count - 1;
  }
  return count;
}

void shape_stroke_closed(ArrayDesc* target, int32_t width, int32_t height, const IntPoint* list,
                         int32_t count) {
  draw_polyline_raster(target, width, height, list, shape_open_count(list, count), 1);
}

void shape_fill_closed(ArrayDesc* target, int32_t width, int32_t height, const IntPoint* list,
                       int32_t count) {
  const int32_t n = shape_open_count(list, count);
  // Two corners enclose no area: A, B, A opens to n = 2 and paints nothing.
  if (n < 3) return;
  rt::vector<double> xy;
  xy.reserve(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    xy.push_back(list[i].x);
    xy.push_back(list[i].y);
  }
  paint_fill_polygon(target, width, height, xy.data(), n);
}

bool shape_stroke_tiles_local() {
  const PaintRegisters* reg = paint_registers();
  return reg->stroke.kind == kPaintImage && reg->strokeTileMode == kTileLocal;
}

void shape_store_empty(const char* result) {
  ArrayDesc* d = cmd_dim(result, static_cast<double>(array_option_base()) - 1);
  d->used_count = 0;
}
