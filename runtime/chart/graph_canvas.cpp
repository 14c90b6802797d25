// Pixel stores, lines, runs, sectors, discs and polygons of the raster charts, and the
// target preparation.
#include "runtime/chart/graph_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"

double graph_channel_value(const ArrayDesc* target, uint8_t c) {
  return (static_cast<double>(c) / 255.0) * pix_value_max(target);
}

void graph_put_pixel(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, GraphColor colour) {
  if (target == nullptr || x < 0 || x >= W || y < 0 || y >= H) return;
  int64_t slot = array_option_base() + (static_cast<int64_t>(y) * W + x) * 4;
  if (slot < 0 || slot + 3 >= array_slot_count(target)) return;
  const uint8_t c[4] = {colour.r, colour.g, colour.b, colour.a};
  for (int k = 0; k < 4; ++k) array_slot_set_number(target, slot + k, graph_channel_value(target, c[k]));
}

void graph_fill_canvas(ArrayDesc* target, int32_t W, int32_t H, GraphColor c) {
  if (target == nullptr || W < 1 || H < 1) return;
  const double v[4] = {graph_channel_value(target, c.r), graph_channel_value(target, c.g),
                       graph_channel_value(target, c.b), graph_channel_value(target, c.a)};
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
                     int32_t y1, GraphColor c) {
  // A line wholly on one outer side of the picture puts nothing: skip its walk, which
  // could run over billions of off-picture points.
  if ((x0 < 0 && x1 < 0) || (x0 >= W && x1 >= W) || (y0 < 0 && y1 < 0) || (y0 >= H && y1 >= H)) return;
  draw_bresenham_pixels(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (x >= 0 && x < W && y >= 0 && y < H) {
      graph_put_pixel(target, W, H, static_cast<int32_t>(x), static_cast<int32_t>(y), c);
    }
  });
}

void graph_draw_vline(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1,
                      GraphColor c) {
  if (x < 0 || x >= W) return;
  int32_t lo = std::max(std::min(y0, y1), 0), hi = std::min(std::max(y0, y1), H - 1);
  for (int32_t y = lo; y <= hi; ++y) graph_put_pixel(target, W, H, x, y, c);
}

void graph_draw_hline(ArrayDesc* target, int32_t W, int32_t H, int32_t x0, int32_t x1, int32_t y,
                      GraphColor c) {
  if (y < 0 || y >= H) return;
  int32_t lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), W - 1);
  for (int32_t x = lo; x <= hi; ++x) graph_put_pixel(target, W, H, x, y, c);
}

void graph_fill_pie_sector(ArrayDesc* target, int32_t W, int32_t H, const GraphSector& sector,
                           GraphColor c) {
  const int32_t cx = sector.cx, cy = sector.cy, r = sector.r, ri = sector.ri;
  const double a0 = sector.a0;
  double span = sector.a1 - a0;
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
      if (inside) graph_put_pixel(target, W, H, static_cast<int32_t>(x), static_cast<int32_t>(y), c);
    }
  }
}

void graph_fill_disc(ArrayDesc* canvas, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t radius,
                     GraphColor c) {
  const int64_t rad = std::max(radius, 1);
  const int64_t rr = rad * rad;
  // Rows and columns off the picture would only be dropped: the square is clipped first,
  // which keeps a huge radius from visiting trillions of pixels.
  const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(cy) - rad, 0);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(cy) + rad, static_cast<int64_t>(height) - 1);
  const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(cx) - rad, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(cx) + rad, static_cast<int64_t>(width) - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t dy = y - cy;
    for (int64_t x = x0; x <= x1; ++x) {
      const int64_t dx = x - cx;
      if (dx * dx + dy * dy <= rr) {
        graph_put_pixel(canvas, width, height, static_cast<int32_t>(x), static_cast<int32_t>(y), c);
      }
    }
  }
}

void graph_fill_polygon(ArrayDesc* canvas, int32_t W, int32_t H, const int32_t* xs, const int32_t* ys,
                        int32_t n, GraphColor c) {
  if (n < 3 || xs == nullptr || ys == nullptr) return;
  int32_t ymin = *std::min_element(ys, ys + n), ymax = *std::max_element(ys, ys + n);
  // Rows off the picture would only be dropped.
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, H - 1);
  if (ymin > ymax) return;
  // Edge i meets the rows from its lower to before its upper end row; edges are taken into
  // the active list as the scan reaches their first row and leave it after their last, so
  // each row looks only at the edges it crosses (a radar of many spokes has few per row).
  struct Edge {
    int32_t first, end;  // rows first .. end - 1
    int32_t from;        // vertex index of the edge's start
  };
  rt::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = i + 1 == n ? 0 : i + 1;
    if (ys[i] == ys[j]) continue;
    Edge e{std::min(ys[i], ys[j]), std::max(ys[i], ys[j]), i};
    if (e.end <= ymin || e.first > ymax) continue;
    edges.push_back(e);
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });
  rt::vector<Edge> active;
  rt::vector<int32_t> crossings;
  crossings.reserve(static_cast<size_t>(n));
  size_t next = 0;
  for (int32_t y = ymin; y <= ymax; ++y) {
    while (next < edges.size() && edges[next].first <= y) active.push_back(edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& e) { return e.end <= y; }),
                 active.end());
    crossings.clear();
    for (const Edge& e : active) {
      int32_t i = e.from, j = i + 1 == n ? 0 : i + 1;
      int32_t x0 = xs[i], y0 = ys[i], x1 = xs[j], y1 = ys[j];
      double t = static_cast<double>(y - static_cast<int64_t>(y0)) *
                 (static_cast<double>(x1) - x0) / (static_cast<double>(y1) - y0);
      crossings.push_back(num_clamp_int32(static_cast<int64_t>(x0) + graph_round_int64(t)));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      graph_draw_hline(canvas, W, H, crossings[k], crossings[k + 1], y, c);
    }
  }
}

void graph_draw_outline(ArrayDesc* canvas, int32_t W, int32_t H, const int32_t* xs, const int32_t* ys,
                        int32_t n, GraphColor c) {
  if (n < 2 || xs == nullptr || ys == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = i + 1 == n ? 0 : i + 1;
    graph_draw_line(canvas, W, H, xs[i], ys[i], xs[j], ys[j], c);
  }
}

ArrayDesc* graph_create_canvas(const char* name, int32_t W, int32_t H, GraphColor c, double maxValue) {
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
  graph_fill_canvas(a, W, H, c);
  return a;
}

GraphRasterTarget graph_raster_open(const char* name, const char* info, bool canvas_form,
                                    const char* canvas_message) {
  GraphRasterTarget t{name, canvas_form, nullptr, 0, 0, 255};
  if (canvas_form) {
    ArrayDesc* a = array_find_or_error(name);
    if (a->width < 1 || a->height < 1) rt_raise_error(canvas_message);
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
  return t;
}

GraphRasterTarget graph_raster_begin(const char* name, const char* info, bool canvas_form,
                                     const char* max_value_message) {
  GraphRasterTarget t = graph_raster_open(name, info, canvas_form, kGraphMsgCanvas);
  t.max_value = graph_option_number(info, "maxvalue", t.max_value);
  if (!std::isfinite(t.max_value) || t.max_value <= 0) rt_raise_error(max_value_message);
  return t;
}

void graph_raster_finish(GraphRasterTarget* t, GraphColor bg) {
  if (!t->canvas_form) {
    t->array = graph_create_canvas(t->name, t->width, t->height, bg, t->max_value);
  }
  t->array->image.pixelMode = pix_mode_from_value_max(t->max_value);
  t->array->image.valueMax = t->max_value;
  if (t->canvas_form) graph_fill_canvas(t->array, t->width, t->height, bg);
}
