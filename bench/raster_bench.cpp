// The raster engine against plain peers in the same run (cairo's figures come from
// bench/raster_peers.py on the same geometry; see bench/README.md):
//   FILL of a 4096-segment curve path and of a 10,000-vertex polygon on 4000 x 4000;
//   a width-5 stroke of a 10,000-point polyline on 4000 x 4000;
//   an antialiased stroke of one short line on 1000 x 1000 (peak memory: /usr/bin/time -v
//   build/bench/raster_bench --benchmark_filter=AaShortLine);
//   a 1000 x 1000 solid FILL against a plain loop over doubles doing the same blend;
//   hostile sizes on a 100 x 100 picture, whose time must follow the picture, not the size:
//   one-pixel lines of growing length (also through a DRAW script), circle outlines and
//   filled circles of growing radius crossing the picture, dashed one-pixel lines of growing
//   length, rounded outlines of growing size, untransformed and scaled, and filled ones;
//   turned rounded rectangles of growing radii, against their whole user list; BOUNDINGBOX
//   of rings of growing radius, against the whole point list it measured before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_script.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/boundingbox.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"

namespace {

constexpr int kBig = 4000;
constexpr int kSolid = 1000;
constexpr double kPi = 3.141592653589793;

void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

void canvas(const char* name, int side) {
  ensure_frame();
  cmd_screen(name, side, side, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  cmd_draw_penset(name, 200, 40, 10, 255);
}

// The polygon of the peer script: n vertices on a wobbly circle.
std::vector<IntPoint> wobbly(int n, int side) {
  std::vector<IntPoint> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double a = 2 * kPi * i / n;
    double r = side * (0.3 + 0.15 * std::sin(a * 37));
    p[static_cast<size_t>(i)] = {static_cast<int32_t>(side / 2 + r * std::cos(a)),
                                 static_cast<int32_t>(side / 2 + r * std::sin(a))};
  }
  return p;
}

void BM_FillCurvePath(benchmark::State& state) {
  canvas("big", kBig);
  std::vector<IntPoint> p = wobbly(4096 * 3, kBig);
  for (auto _ : state) {
    cmd_draw_moveto("big", p[0].x, p[0].y);
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
      cmd_draw_curveto("big", p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
    }
    cmd_draw_fill("big");
  }
}
BENCHMARK(BM_FillCurvePath)->Unit(benchmark::kMillisecond);

void BM_FillPolygon(benchmark::State& state) {
  canvas("big", kBig);
  std::vector<IntPoint> p = wobbly(10000, kBig);
  for (auto _ : state) {
    cmd_draw_moveto("big", p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); ++i) cmd_draw_lineto("big", p[i].x, p[i].y);
    cmd_draw_fill("big");
  }
}
BENCHMARK(BM_FillPolygon)->Unit(benchmark::kMillisecond);

void BM_StrokePolyline(benchmark::State& state) {
  canvas("big", kBig);
  cmd_draw_width("big", 5);
  ArrayDesc* a = draw_select_target("big");
  std::vector<IntPoint> p = wobbly(10000, kBig);
  for (auto _ : state) {
    draw_polyline_raster(a, kBig, kBig, p.data(), static_cast<int32_t>(p.size()), 0);
  }
}
BENCHMARK(BM_StrokePolyline)->Unit(benchmark::kMillisecond);

void BM_AaShortLine(benchmark::State& state) {
  canvas("mid", 1000);
  cmd_draw_width("mid", 3);
  cmd_draw_antialias("mid", 1);
  for (auto _ : state) cmd_draw_line("mid", 100, 100, 140, 120);
}
BENCHMARK(BM_AaShortLine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SolidFill(benchmark::State& state) {
  canvas("solid", kSolid);
  cmd_draw_penset("solid", 200, 40, 10, 128);
  for (auto _ : state) {
    cmd_draw_moveto("solid", 0, 0);
    cmd_draw_lineto("solid", kSolid, 0);
    cmd_draw_lineto("solid", kSolid, kSolid);
    cmd_draw_lineto("solid", 0, kSolid);
    cmd_draw_fill("solid");
  }
  state.SetItemsProcessed(state.iterations() * kSolid * kSolid);
}
BENCHMARK(BM_SolidFill)->Unit(benchmark::kMillisecond);

// The same compositing over a plain vector of doubles: the floor of the solid fill.
void BM_SolidFillDoublesPeer(benchmark::State& state) {
  std::vector<double> px(static_cast<size_t>(kSolid) * kSolid * 4, 0.0);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  const double s[4] = {200, 40, 10, 128};
  for (auto _ : state) {
    for (size_t i = 0; i < px.size(); i += 4) {
      double w = s[3] / 255, a = px[i + 3] / 255;
      double out = a * (1 - w) + w;
      for (int c = 0; c < 3; ++c) px[i + c] = (s[c] * w + px[i + c] * a * (1 - w)) / out;
      px[i + 3] = out * 255;
    }
    benchmark::DoNotOptimize(px.data());
  }
  state.SetItemsProcessed(state.iterations() * kSolid * kSolid);
}
BENCHMARK(BM_SolidFillDoublesPeer)->Unit(benchmark::kMillisecond);

// A one-pixel diagonal from (-n, -n) to (n, n) across a 100 x 100 picture.
void BM_HostileLine(benchmark::State& state) {
  canvas("small", 100);
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) cmd_draw_line("small", -n, -n, n, n);
}
BENCHMARK(BM_HostileLine)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24)->Arg(INT32_MAX)->Unit(benchmark::kMillisecond);

// The DRAW script's LINETO to x = n (9999999999 leaves int32 and becomes -2147483648).
void BM_HostileScriptLine(benchmark::State& state) {
  canvas("small", 100);
  const std::string script = "m 5 5\nl " + std::to_string(state.range(0)) + " 5\ns";
  for (auto _ : state) cmd_draw_script("small", script.c_str(), 10);
}
BENCHMARK(BM_HostileScriptLine)->Arg(1000000)->Arg(100000000)->Arg(9999999999)->Unit(benchmark::kMillisecond);

// A one-pixel circle outline of radius r whose top touches the middle of the picture.
void BM_HostileCircle(benchmark::State& state) {
  canvas("small", 100);
  const int32_t r = static_cast<int32_t>(state.range(0));
  for (auto _ : state) cmd_draw_circle("small", 50, 50 + r, r);
}
BENCHMARK(BM_HostileCircle)->Arg(1000)->Arg(100000)->Arg(1000000)->Arg(50000000)->Arg(INT32_MAX / 2)->Unit(benchmark::kMillisecond);

// A filled circle of radius r round the picture's centre.
void BM_HostileCircleFilled(benchmark::State& state) {
  canvas("small", 100);
  const int32_t r = static_cast<int32_t>(state.range(0));
  for (auto _ : state) cmd_draw_circle_filled("small", 50, 50, r);
}
BENCHMARK(BM_HostileCircleFilled)->Arg(1000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Arg(INT32_MAX)->Unit(benchmark::kMillisecond);

// A dashed one-pixel line from (-n, 5) to (n, 90) across a 100 x 100 picture, pattern 4, 2
// (second argument 0) or 0.3, 0.1 (1), whose positions round.
void BM_HostileDashedLine(benchmark::State& state) {
  canvas("small", 100);
  const int32_t n = static_cast<int32_t>(state.range(0));
  const double patterns[2][2] = {{4, 2}, {0.3, 0.1}};
  cmd_draw_dash("small", 2, patterns[state.range(1)]);
  for (auto _ : state) cmd_draw_line("small", -n, 5, n, 90);
  cmd_draw_dash_off("small");
}
BENCHMARK(BM_HostileDashedLine)
    ->ArgsProduct({{1 << 16, 1 << 20, 1 << 24, INT32_MAX}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A one-pixel rounded outline of size n x n with corner radii 5 from (10, 10): on the
// picture itself (second argument 0) and scaled by 2 (1), whose list is built in user space.
void BM_HostileRoundRect(benchmark::State& state) {
  canvas("small", 100);
  const int32_t n = static_cast<int32_t>(state.range(0));
  if (state.range(1) == 1) cmd_draw_scale("small", 2, 2);
  for (auto _ : state) cmd_draw_roundrect("small", 10, 10, n, n, 5, 5);
  cmd_draw_reset_transform("small");
}
BENCHMARK(BM_HostileRoundRect)
    ->ArgsProduct({{1 << 16, 1 << 20, 1 << 24, INT32_MAX}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The filled rounded rectangle of size n x n with corner radii 5 from (10, 10).
void BM_HostileRoundRectFilled(benchmark::State& state) {
  canvas("small", 100);
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) cmd_draw_roundrect_filled("small", 10, 10, n, n, 5, 5);
}
BENCHMARK(BM_HostileRoundRectFilled)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 24)->Arg(INT32_MAX)->Unit(benchmark::kMillisecond);

// The rounded rectangle of the largest size with corner radii n whose left arc passes
// through (10, 50): outline (second argument 0) and filled (1).
void BM_HostileRoundRectRadii(benchmark::State& state) {
  canvas("small", 100);
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t y = 50 - std::min(n, INT32_MAX / 2);
  for (auto _ : state) {
    if (state.range(1) == 1) {
      cmd_draw_roundrect_filled("small", 10, y, INT32_MAX, INT32_MAX, n, n);
    } else {
      cmd_draw_roundrect("small", 10, y, INT32_MAX, INT32_MAX, n, n);
    }
  }
}
BENCHMARK(BM_HostileRoundRectRadii)
    ->ArgsProduct({{1 << 16, 1 << 20, 1 << 23, INT32_MAX}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The rounded rectangle of the largest size with corner radii n turned by 10 degrees about
// the picture's corner, its left arc through (10, 50) before the turn: outline (second
// argument 0) and filled (1). BM_HostileRoundRectTurnedList draws the whole user list, as
// the commands did before (radii of 2^27 and more have no list).
void turned_canvas() {
  canvas("small", 100);
  cmd_draw_rotate("small", 10);
}

void BM_HostileRoundRectTurned(benchmark::State& state) {
  turned_canvas();
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t y = 50 - std::min(n, INT32_MAX / 2);
  for (auto _ : state) {
    if (state.range(1) == 1) {
      cmd_draw_roundrect_filled("small", 10, y, INT32_MAX, INT32_MAX, n, n);
    } else {
      cmd_draw_roundrect("small", 10, y, INT32_MAX, INT32_MAX, n, n);
    }
  }
  cmd_draw_reset_transform("small");
}
BENCHMARK(BM_HostileRoundRectTurned)
    ->ArgsProduct({{1 << 16, 1 << 20, 1 << 23, INT32_MAX}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_HostileRoundRectTurnedList(benchmark::State& state) {
  turned_canvas();
  ArrayDesc* t = draw_select_target("small");
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t y = 50 - std::min(n, INT32_MAX / 2);
  for (auto _ : state) {
    const int32_t capacity = shape_roundrect_user_capacity(INT32_MAX, INT32_MAX, n, n);
    IntPoint* list = shape_point_list_new(capacity);
    int32_t count = 0;
    shape_roundrect_user_points(t, 10, y, INT32_MAX, INT32_MAX, n, n, list, &count);
    if (state.range(1) == 1) {
      if (count > 1) shape_fill_closed(t, 100, 100, list, count);
    } else {
      shape_stroke_closed(t, 100, 100, list, count);
    }
    mem_free(list);
  }
  cmd_draw_reset_transform("small");
}
BENCHMARK(BM_HostileRoundRectTurnedList)
    ->ArgsProduct({{1 << 16, 1 << 20, 1 << 23}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Width-5 rings of radius r whose top touches the middle of the picture: the arc over the
// upper half (180 to 360 degrees) with MITER joins and SQUARE caps (second argument 0,
// sheared 1), the pie from 250 to 290 degrees with its centre far below, ROUND joins and
// caps (2, sheared 3).
void BM_HostileWideArc(benchmark::State& state) {
  canvas("small", 100);
  const int32_t r = static_cast<int32_t>(state.range(0));
  const bool pie = state.range(1) >= 2;
  cmd_draw_width("small", 5);
  cmd_draw_join("small", pie ? "ROUND" : "MITER");
  cmd_draw_cap("small", pie ? "ROUND" : "SQUARE");
  if (state.range(1) % 2 == 1) cmd_draw_shear("small", 0.2, 0);
  for (auto _ : state) {
    cmd_draw_arc("small", 50, 50 + r, r, pie ? 250 : 180, pie ? 290 : 360, "CW", pie);
  }
  cmd_draw_reset_transform("small");
}
BENCHMARK(BM_HostileWideArc)
    ->ArgsProduct({{1000000, 10000000, INT32_MAX / 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// Dashed rings of radius r (pattern 4, 2) whose top touches the middle of the picture: a
// one-pixel circle (second argument 0), a sheared width-3 arc over the upper half (1), a
// one-pixel pie from 250 to 290 degrees (2). Every dash's phase depends on every segment
// before it, so the whole ring is walked; the list of its samples is not built.
void BM_HostileDashedRing(benchmark::State& state) {
  canvas("small", 100);
  const int32_t r = static_cast<int32_t>(state.range(0));
  const double pattern[2] = {4, 2};
  cmd_draw_dash("small", 2, pattern);
  if (state.range(1) == 1) {
    cmd_draw_width("small", 3);
    cmd_draw_shear("small", 0.2, 0);
  }
  for (auto _ : state) {
    switch (state.range(1)) {
      case 0: cmd_draw_circle("small", 50, 50 + r, r); break;
      case 1: cmd_draw_arc("small", 50, 50 + r, r, 180, 360, "CW", 0); break;
      default: cmd_draw_arc("small", 50, 50 + r, r, 250, 290, "CW", 1); break;
    }
  }
  cmd_draw_reset_transform("small");
  cmd_draw_dash_off("small");
}
BENCHMARK(BM_HostileDashedRing)
    ->ArgsProduct({{100000, 1000000, 10000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// BOUNDINGBOX of rings of radius r round (50, 50): a one-pixel circle outline (second
// argument 0), a width-5 circle outline turned by 30 degrees (1), a filled circle (2), a
// width-3 pie from 100 to 80 degrees (3). BM_HostileRingBox measures them as BOUNDINGBOX
// does, from the samples that can widen the box; BM_HostileRingBoxList, the route before it,
// from the whole point list of the ring's generator.
void ring_box_setup(int64_t mode) {
  canvas("small", 100);
  cmd_draw_width("small", mode == 1 ? 5 : mode == 3 ? 3 : 1);
  if (mode == 1) cmd_draw_rotate("small", 30);
}

void BM_HostileRingBox(benchmark::State& state) {
  const int32_t r = static_cast<int32_t>(state.range(0));
  const int64_t mode = state.range(1);
  ring_box_setup(mode);
  for (auto _ : state) {
    switch (mode) {
      case 2: boundingbox_circle_filled("box", "small", 50, 50, r); break;
      case 3: boundingbox_arc("box", "small", 50, 50, r, 100, 80, "CW", 1); break;
      default: boundingbox_circle("box", "small", 50, 50, r); break;
    }
  }
  cmd_draw_reset_transform("small");
}
// A wide pen keeps the refusal of a list that cannot be held: radius 2^30 is measured with
// the one-pixel outline and the fill alone.
BENCHMARK(BM_HostileRingBox)
    ->ArgsProduct({{1000000, 10000000}, {0, 1, 2, 3}})
    ->Args({1 << 30, 0})
    ->Args({1 << 30, 2})
    ->Unit(benchmark::kMillisecond);

void BM_HostileRingBoxList(benchmark::State& state) {
  const int32_t r = static_cast<int32_t>(state.range(0));
  const int64_t mode = state.range(1);
  ring_box_setup(mode);
  const ArrayDesc* t = draw_select_target("small");
  for (auto _ : state) {
    const int32_t capacity = mode == 3 ? shape_arc_capacity(r) : shape_circle_capacity(r);
    IntPoint* list = shape_point_list_new(capacity);
    const int32_t count = mode == 3 ? shape_arc_points(t, 50, 50, r, 100, 80, "CW", 1, list, capacity)
                                    : shape_circle_points(t, 50, 50, r, list, capacity);
    bbox_measure_points_owned("box", t, list, count, mode == 2 ? 0 : 1, 0);
  }
  cmd_draw_reset_transform("small");
}
// Radius 2^30 has no list: its 2^34 points are refused at once.
BENCHMARK(BM_HostileRingBoxList)
    ->ArgsProduct({{1000000, 10000000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
