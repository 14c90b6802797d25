// Pixel stores, lines, runs and sectors of the raster charts, and target preparation.
#include "runtime/chart/graph_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"

double graph_channel_value(const ArrayDesc* target, uint8_t c) {
  return (static_cast<double>(c) / 255.0) * pix_value_max(target);
}

void graph_put_pixel(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, uint8_t R,
                     uint8_t G, uint8_t B, uint8_t A) {
  if (target == nullptr || x < 0 || x >= W || y < 0 || y >= H) return;
  int64_t slot = array_option_base() + (static_cast<int64_t>(y) * W + x) * 4;
  if (slot < 0 || slot + 3 >= array_slot_count(target)) return;
  const uint8_t c[4] = {R, G, B, A};
  for (int k = 0; k < 4; ++k) array_slot_set_number(target, slot + k, graph_channel_value(target, c[k]));
}

void graph_fill_canvas(ArrayDesc* target, int32_t W, int32_t H, uint8_t R, uint8_t G, uint8_t B,
                       uint8_t A) {
  if (target == nullptr || W < 1 || H < 1) return;
  const double v[4] = {graph_channel_value(target, R), graph_channel_value(target, G),
                       graph_channel_value(target, B), graph_channel_value(target, A)};
  int64_t base = array_option_base();
  int64_t cells = static_cast<int64_t>(W) * H * 4;
  int64_t end = std::min<int64_t>(base + cells, array_slot_count(target));
  ElemKind need = ElemKind::kU8;
  for (double x : v) need = elem_kind_max(need, elem_kind_for_number(x));
  array_visit_slots_mut(target, need, [&](auto span) {
    for (int64_t s = base; s + 3 < end; s += 4) {
      for (int k = 0; k < 4; ++k) slot_set_number(span.slots[s + k], v[k]);
    }
  });
}

void graph_draw_line(ArrayDesc* target, int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  // A line wholly on one outer side of the picture puts nothing: skip its walk, which
  // could run over billions of off-picture points.
  if ((x0 < 0 && x1 < 0) || (x0 >= W && x1 >= W) || (y0 < 0 && y1 < 0) || (y0 >= H && y1 >= H)) return;
  draw_bresenham_pixels(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (x >= 0 && x < W && y >= 0 && y < H) {
      graph_put_pixel(target, W, H, static_cast<int32_t>(x), static_cast<int32_t>(y), R, G, B, A);
    }
  });
}

void graph_draw_vline(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1,
                      uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  if (x < 0 || x >= W) return;
  int32_t lo = std::max(std::min(y0, y1), 0), hi = std::min(std::max(y0, y1), H - 1);
  for (int32_t y = lo; y <= hi; ++y) graph_put_pixel(target, W, H, x, y, R, G, B, A);
}

void graph_draw_hline(ArrayDesc* target, int32_t W, int32_t H, int32_t x0, int32_t x1, int32_t y,
                      uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  if (y < 0 || y >= H) return;
  int32_t lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), W - 1);
  for (int32_t x = lo; x <= hi; ++x) graph_put_pixel(target, W, H, x, y, R, G, B, A);
}

void graph_fill_pie_sector(ArrayDesc* target, int32_t W, int32_t H, int32_t cx, int32_t cy,
                           int32_t r, int32_t ri, double a0, double a1, uint8_t R, uint8_t G,
                           uint8_t B, uint8_t A) {
  double span = a1 - a0;
  if (!(span > 0) || r <= 0) return;
  const double two_pi = 2 * M_PI;
  double s = std::fmod(a0, two_pi);
  if (s < 0) s += two_pi;
  double e = s + span;
  double rr = static_cast<double>(r) * r, ri2 = static_cast<double>(ri) * ri;
  // Only the rows and columns of the square that lie on the picture are visited: the
  // others would be dropped anyway.
  int64_t y_lo = std::max<int64_t>(static_cast<int64_t>(cy) - r, 0);
  int64_t y_hi = std::min<int64_t>(static_cast<int64_t>(cy) + r, H - 1);
  int64_t x_lo = std::max<int64_t>(static_cast<int64_t>(cx) - r, 0);
  int64_t x_hi = std::min<int64_t>(static_cast<int64_t>(cx) + r, W - 1);
  for (int64_t y = y_lo; y <= y_hi; ++y) {
    for (int64_t x = x_lo; x <= x_hi; ++x) {
      double dx = static_cast<double>(x - cx), dy = static_cast<double>(y - cy);
      double d = dx * dx + dy * dy;
      if (d > rr || d < ri2) continue;
      bool inside = span >= two_pi - 1e-9;
      if (!inside) {
        double a = std::atan2(dy, dx);
        if (a < 0) a += two_pi;
        inside = e <= two_pi ? (s <= a && a < e) : (a >= s || a < e - two_pi);
      }
      if (inside) graph_put_pixel(target, W, H, static_cast<int32_t>(x), static_cast<int32_t>(y), R, G, B, A);
    }
  }
}

ArrayDesc* graph_create_canvas(const char* name, int32_t W, int32_t H, uint8_t R, uint8_t G,
                               uint8_t B, uint8_t A, double maxValue) {
  int32_t mode = pix_mode_from_value_max(maxValue);
  int64_t n = static_cast<int64_t>(W) * H * 4;
  // DIM refuses an upper index beyond its range with its own message.
  ArrayDesc* a = cmd_dim(name, static_cast<double>(array_option_base()) + static_cast<double>(n) - 1);
  a->used_count = static_cast<int32_t>(n);
  a->width = W;
  a->height = H;
  a->image = ImageMeta{};
  a->image.pixelMode = mode;
  a->image.valueMax = maxValue;
  a->fft = FftMeta{};
  graph_fill_canvas(a, W, H, R, G, B, A);
  return a;
}

GraphRasterTarget graph_raster_begin(const char* name, const char* info, bool canvas_form,
                                     const char* max_value_message) {
  GraphRasterTarget t{name, canvas_form, nullptr, 0, 0, 255};
  if (canvas_form) {
    ArrayDesc* a = array_find_or_error(name);
    if (a->width < 1 || a->height < 1) rt_raise_error(kGraphMsgCanvas);
    array_make_unique(a);
    t.array = a;
    t.width = a->width;
    t.height = a->height;
    t.max_value = pix_value_max(a);
  } else {
    t.width = graph_option_int(info, "width", 800);
    t.height = graph_option_int(info, "height", 600);
    if (t.width < 1) t.width = 800;
    if (t.height < 1) t.height = 600;
  }
  t.max_value = graph_option_number(info, "maxvalue", t.max_value);
  if (!std::isfinite(t.max_value) || t.max_value <= 0) rt_raise_error(max_value_message);
  return t;
}

void graph_raster_finish(GraphRasterTarget* t, GraphColor bg) {
  if (!t->canvas_form) {
    t->array = graph_create_canvas(t->name, t->width, t->height, bg.r, bg.g, bg.b, bg.a, t->max_value);
  }
  t->array->image.pixelMode = pix_mode_from_value_max(t->max_value);
  t->array->image.valueMax = t->max_value;
  if (t->canvas_form) graph_fill_canvas(t->array, t->width, t->height, bg.r, bg.g, bg.b, bg.a);
}
