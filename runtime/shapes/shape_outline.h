// What the raster forms of the DRAW shapes share: an owned point list, the closed outline
// and the fill of a closed list, and the test for a LOCAL image stroke paint.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// A tracked point list of a fixed capacity, freed with the record.
struct ShapeList {
  explicit ShapeList(int32_t capacity);
  ~ShapeList();
  ShapeList(const ShapeList&) = delete;
  ShapeList& operator=(const ShapeList&) = delete;
  IntPoint* points;
  int32_t capacity;
  int32_t count = 0;
};

// The count without the closing point: one less when there are two or more points and the
// last equals the first.
int32_t shape_open_count(const IntPoint* list, int32_t count);
// The closed list (its closing point dropped) stroked with draw_polyline_raster, closed.
void shape_stroke_closed(ArrayDesc* target, int32_t width, int32_t height, const IntPoint* list,
                         int32_t count);
// The closed list (its closing point dropped) filled through paint_fill_polygon.
void shape_fill_closed(ArrayDesc* target, int32_t width, int32_t height, const IntPoint* list,
                       int32_t count);
// Whether the stroke paint of the registers is an image paint with LOCAL tiles.
bool shape_stroke_tiles_local();
// The result array emptied (upper index OPTION BASE - 1, used count 0).
void shape_store_empty(const char* result);
