// The raster engine against plain peers in the same run (cairo's figures come from
// bench/raster_peers.py on the same geometry; see bench/README.md):
//   FILL of a 4096-segment curve path and of a 10,000-vertex polygon on 4000 x 4000;
//   a width-5 stroke of a 10,000-point polyline on 4000 x 4000;
//   an antialiased stroke of one short line on 1000 x 1000 (peak memory: /usr/bin/time -v
//   build/bench/raster_bench --benchmark_filter=AaShortLine);
//   a 1000 x 1000 solid FILL against a plain loop over doubles doing the same blend.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"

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

}  // namespace

BENCHMARK_MAIN();
