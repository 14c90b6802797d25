// Helpers of the tree tests: a canvas with known paints, the target's drawing-state fields
// the trees must leave as they were.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"

namespace treetest {

// The paint fields, follow flags, tile modes and pen width of a drawing state.
struct PaintFields {
  int32_t kinds[3];
  uint8_t rgba[3][4];
  int32_t strokeFollowsPen, fillFollowsPen, strokeTileMode, fillTileMode, penWidth;
  bool operator==(const PaintFields&) const = default;
};

inline PaintFields paint_fields(const char* name) {
  const DrawState& d = array_find_or_error(name)->draw;
  PaintFields f{};
  const Paint* p[3] = {&d.pen, &d.stroke, &d.fill};
  for (int i = 0; i < 3; ++i) {
    f.kinds[i] = p[i]->kind;
    f.rgba[i][0] = p[i]->r;
    f.rgba[i][1] = p[i]->g;
    f.rgba[i][2] = p[i]->b;
    f.rgba[i][3] = p[i]->a;
  }
  f.strokeFollowsPen = d.strokeFollowsPen;
  f.fillFollowsPen = d.fillFollowsPen;
  f.strokeTileMode = d.strokeTileMode;
  f.fillTileMode = d.fillTileMode;
  f.penWidth = d.penWidth;
  return f;
}

// A w x h transparent canvas whose pen, stroke and fill paints differ, with the stroke and fill not
// following the pen, LOCAL tile modes and the given pen width.
inline void painted_canvas(const char* name, int32_t w, int32_t h, int32_t pen_width) {
  gentest::screen(name, w, h);
  array_fill_number(name, 0);
  cmd_draw_penset(name, 11, 22, 33, 255);
  cmd_draw_strokeset(name, 44, 55, 66, 255);
  cmd_draw_fillset(name, 77, 88, 99, 255);
  cmd_draw_width(name, pen_width);
  ArrayDesc* a = array_find_or_error(name);
  a->draw.strokeFollowsPen = 0;
  a->draw.fillFollowsPen = 0;
  a->draw.strokeTileMode = kTileLocal;
  a->draw.fillTileMode = kTileLocal;
  draw_select_target(name);
}

}  // namespace treetest
