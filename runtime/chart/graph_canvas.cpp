// Pixel stores, lines, runs, sectors, discs and polygons of the raster charts, and the
// target preparation.
#include "runtime/chart/graph_canvas.h"

#include <algorithm>
#include <cstdint>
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

namespace {

constexpr double kTwoPi = 2 * M_PI;
// A slice this close to a whole turn is drawn as the whole disc or ring.
constexpr double kWholeTurnSlack = 1e-9;

// A sector's angles as the pixel test reads them: its start s moved into [0, 2 pi), its end
// e = s + span, and whether it is a whole turn.
struct PieArc {
  double s, e;
  bool whole;
};
// False when the sector draws nothing (its span is not above 0).
bool pie_arc(double a0, double a1, PieArc* arc) {
  double span = a1 - a0;
  if (!(span > 0)) return false;
  double s = std::fmod(a0, kTwoPi);
  if (s < 0) s += kTwoPi;
  *arc = {s, s + span, span >= kTwoPi - kWholeTurnSlack};
  return true;
}
// An arc ending past 2 pi holds the angles from s on and those below its wrapped end.
bool pie_arc_wraps(const PieArc& arc) { return !(arc.e <= kTwoPi); }
double pie_wrapped_end(const PieArc& arc) { return arc.e - kTwoPi; }
// Pixel offset (dx, dy) as an angle in [0, 2 pi]: 0 points right, y grows downwards, so the
// angles run clockwise on the screen.
double pie_pixel_angle(double dx, double dy) {
  double a = std::atan2(dy, dx);
  if (a < 0) a += kTwoPi;
  return a;
}
// Whether a part arc (not a whole turn) holds angle a.
bool pie_arc_holds(const PieArc& arc, double a) {
  return pie_arc_wraps(arc) ? (a >= arc.s || a < pie_wrapped_end(arc)) : (arc.s <= a && a < arc.e);
}

// Calls pixel(x, y, dx, dy) for every pixel of the picture whose squared distance d from
// (cx, cy) lies in [ri * ri, r * r], in doubles, row by row.
template <typename Pixel>
void each_ring_pixel(int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t r, int32_t ri, Pixel&& pixel) {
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
      pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), dx, dy);
    }
  }
}

// Which slice owns each stretch of angles between two neighbouring bounds of the slices'
// tests. Every test compares the angle with its own bounds only (s <= a, a < e, a >= s,
// a < wrapped end), so all angles of one stretch answer every test alike: the stretch
// belongs to the last slice whose test holds there, as when each slice is painted over
// the ones before it. Stretch j holds the angles from bound j - 1 (or below all) up to
// before bound j (or beyond all): stretches 0 .. m for m bounds.
struct PieOwners {
  rt::vector<double> bounds;  // sorted, each once
  rt::vector<size_t> owner;   // per stretch: a slice number or kPieNoOwner
  rt::vector<size_t> next_free;  // while claiming: the next stretch from j that may be unowned
};
constexpr size_t kPieNoOwner = SIZE_MAX;

// The first stretch whose angles are all at or above v, one of the bounds.
size_t pie_stretch_from(const PieOwners& o, double v) {
  return static_cast<size_t>(std::lower_bound(o.bounds.begin(), o.bounds.end(), v) - o.bounds.begin()) + 1;
}
size_t pie_find_free(PieOwners* o, size_t j) {
  while (o->next_free[j] != j) {
    o->next_free[j] = o->next_free[o->next_free[j]];
    j = o->next_free[j];
  }
  return j;
}
// Gives stretches first .. last (none when last < first) still without an owner to slice k.
void pie_claim(PieOwners* o, size_t first, size_t last, size_t k) {
  if (first > last) return;
  for (size_t j = pie_find_free(o, first); j <= last; j = pie_find_free(o, j + 1)) {
    o->owner[j] = k;
    o->next_free[j] = j + 1;
  }
}

void pie_owners(PieOwners* o, const GraphPieSlice* slices, size_t n) {
  rt::vector<PieArc> arcs(n);
  rt::vector<bool> drawn(n);
  for (size_t k = 0; k < n; ++k) {
    drawn[k] = pie_arc(slices[k].a0, slices[k].a1, &arcs[k]);
    if (!drawn[k] || arcs[k].whole) continue;
    double lo = arcs[k].s, hi = pie_arc_wraps(arcs[k]) ? pie_wrapped_end(arcs[k]) : arcs[k].e;
    // A NaN bound fails every comparison: such a slice holds no angle.
    if (std::isnan(lo) || std::isnan(hi)) {
      drawn[k] = false;
      continue;
    }
    o->bounds.push_back(lo);
    o->bounds.push_back(hi);
  }
  std::sort(o->bounds.begin(), o->bounds.end());
  o->bounds.erase(std::unique(o->bounds.begin(), o->bounds.end()), o->bounds.end());
  const size_t m = o->bounds.size();
  o->owner.assign(m + 1, kPieNoOwner);
  o->next_free.resize(m + 2);
  for (size_t j = 0; j < o->next_free.size(); ++j) o->next_free[j] = j;
  // The last slice first: a stretch keeps the first owner it is given, and each is given
  // one once, however the slices overlap.
  for (size_t k = n; k-- > 0;) {
    if (!drawn[k]) continue;
    const PieArc& arc = arcs[k];
    if (arc.whole) {
      pie_claim(o, 0, m, k);
    } else if (pie_arc_wraps(arc)) {
      pie_claim(o, pie_stretch_from(*o, arc.s), m, k);
      pie_claim(o, 0, pie_stretch_from(*o, pie_wrapped_end(arc)) - 1, k);
    } else {
      pie_claim(o, pie_stretch_from(*o, arc.s), pie_stretch_from(*o, arc.e) - 1, k);
    }
  }
  o->next_free = rt::vector<size_t>();
}

// The slice painted last at angle a, or kPieNoOwner.
size_t pie_owner_at(const PieOwners& o, double a) {
  return o.owner[static_cast<size_t>(std::upper_bound(o.bounds.begin(), o.bounds.end(), a) - o.bounds.begin())];
}

}  // namespace

void graph_fill_pie_sector(ArrayDesc* target, int32_t W, int32_t H, const GraphSector& sector,
                           GraphColor c) {
  PieArc arc;
  if (!pie_arc(sector.a0, sector.a1, &arc) || sector.r <= 0) return;
  each_ring_pixel(W, H, sector.cx, sector.cy, sector.r, sector.ri, [&](int32_t x, int32_t y, double dx, double dy) {
    if (arc.whole || pie_arc_holds(arc, pie_pixel_angle(dx, dy))) graph_put_pixel(target, W, H, x, y, c);
  });
}

void graph_fill_pie(ArrayDesc* target, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t r, int32_t ri,
                    const GraphPieSlice* slices, size_t n) {
  if (r <= 0 || slices == nullptr || n == 0) return;
  PieOwners owners;
  pie_owners(&owners, slices, n);
  // Without bounds one owner (or none) holds every angle: no angle is needed.
  const bool uniform = owners.bounds.empty();
  if (uniform && owners.owner[0] == kPieNoOwner) return;
  each_ring_pixel(W, H, cx, cy, r, ri, [&](int32_t x, int32_t y, double dx, double dy) {
    size_t k = uniform ? owners.owner[0] : pie_owner_at(owners, pie_pixel_angle(dx, dy));
    if (k != kPieNoOwner) graph_put_pixel(target, W, H, x, y, slices[k].colour);
  });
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
