// The supersampled pass of the DRAW shapes' antialiased outlines: the target is held
// factor times finer over the window the shape can reach only (pixels outside it get the
// mean of their equal samples, as over the whole canvas), the outline is painted there and
// every pixel averaged back. The size limits apply to the whole target.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"

// Runs paint(canvas) for a shape whose subpixels (whole-canvas coordinates) lie within
// [sx0, sx1] x [sy0, sy1]. False, with nothing drawn, when the whole target factor times
// finer is beyond the canvas limits; the caller draws its polyline outline instead.
template <class PaintFn>
bool shape_supersample(ArrayDesc* target, int32_t width, int32_t height, int32_t factor,
                       double sx0, double sy0, double sx1, double sy1, PaintFn&& paint) {
  if (!draw_aa_canvas_fits(width, height, factor)) return false;
  auto pixel = [&](double v, int32_t size) {
    return num_trunc_int64_sat(std::clamp(std::floor(v / factor), -1.0, static_cast<double>(size)));
  };
  AaCanvas c = draw_aa_canvas_begin(target, width, height, factor, pixel(sx0, width),
                                    pixel(sy0, height), pixel(sx1, width) + 1,
                                    pixel(sy1, height) + 1);
  if (c.canvas) paint(c);
  draw_aa_canvas_finish(target, width, &c);
  return true;
}

// Paints with the stroke paint every subpixel of rows floor(sy0) .. ceil(sy1) and columns
// floor(sx0) .. ceil(sx1) (whole-canvas coordinates, clamped to the canvas) for which
// inside(sx, sy) holds. The tile anchor (ax, ay) applies to a LOCAL image stroke paint;
// otherwise the anchor is (0, 0).
template <class InsideFn>
void shape_supersample_scan(const AaCanvas& c, double sx0, double sy0, double sx1, double sy1,
                            int64_t ax, int64_t ay, InsideFn&& inside) {
  ArrayDesc* canvas = c.canvas;
  const int64_t cw = canvas->width, ch = canvas->height;
  const PaintRegisters* reg = paint_registers();
  const bool local = reg->stroke.kind == kPaintImage && reg->strokeTileMode == kTileLocal;
  const int32_t rx = local ? num_clamp_int32(ax - c.ox) : 0;
  const int32_t ry = local ? num_clamp_int32(ay - c.oy) : 0;
  auto first = [](double v, int64_t lo) {
    return std::max(lo, num_trunc_int64_sat(std::max(v, -9e18)));
  };
  auto last = [](double v, int64_t hi) {
    return std::min(hi, num_trunc_int64_sat(std::min(v, 9e18)));
  };
  const int64_t y0 = first(std::floor(sy0), c.oy);
  const int64_t y1 = last(std::ceil(sy1), c.oy + ch - 1);
  const int64_t x0 = first(std::floor(sx0), c.ox);
  const int64_t x1 = last(std::ceil(sx1), c.ox + cw - 1);
  for (int64_t sy = y0; sy <= y1; ++sy) {
    for (int64_t sx = x0; sx <= x1; ++sx) {
      if (inside(static_cast<double>(sx), static_cast<double>(sy))) {
        paint_stroke_pixel(canvas, canvas->width, canvas->height, sx - c.ox, sy - c.oy, rx, ry);
      }
    }
  }
}
