// The large line figures through the DRAW entries: HILBERT level 12 (16.7 million points)
// on 4096 x 4096, PEANO level 6 (531,441 points) on 729 x 729 and GOSPER level 7 (823,544
// points) on 3000 x 3000, in the raster form and the point-array form, with the tracked
// allocator's peak; and the SVG form's text size per point. The peer, pycairo stroking the
// same point lists, is timed by bench/curve_figures_peers.py; see bench/README.md.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/figure_curve_forms.h"

namespace {

enum Figure { kHilbert, kPeano, kGosper };
constexpr int kSides[3] = {4096, 729, 3000};

void canvas(int side) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen("C", side, side, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number("C", 255);
}

void raster(Figure f) {
  switch (f) {
    case kHilbert: cmd_draw_hilbert("C", 0, 0, 4095, 4095, 12); break;
    case kPeano: cmd_draw_peano("C", 0, 0, 728, 728, 6); break;
    case kGosper: cmd_draw_gosper("C", 1500, 1500, 1000, 7); break;
  }
}

void point_array(Figure f) {
  switch (f) {
    case kHilbert: cmd_draw_hilbert_array("P", "C", 0, 0, 4095, 4095, 12); break;
    case kPeano: cmd_draw_peano_array("P", "C", 0, 0, 728, 728, 6); break;
    case kGosper: cmd_draw_gosper_array("P", "C", 1500, 1500, 1000, 7); break;
  }
}

void BM_FigureRaster(benchmark::State& state) {
  const auto f = static_cast<Figure>(state.range(0));
  canvas(kSides[f]);
  for (auto _ : state) raster(f);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_FigureRaster)->Arg(kHilbert)->Arg(kPeano)->Arg(kGosper)->Unit(benchmark::kMillisecond);

void BM_FigurePointArray(benchmark::State& state) {
  const auto f = static_cast<Figure>(state.range(0));
  canvas(kSides[f]);
  for (auto _ : state) point_array(f);
  state.counters["elements"] = array_find("P")->used_count;
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_FigurePointArray)->Arg(kHilbert)->Arg(kPeano)->Arg(kGosper)->Unit(benchmark::kMillisecond);

// One polyline element; HILBERT at level 10 (1,048,576 points): level 12 passes the 64 MiB
// element limit.
void BM_FigureSvgBytesPerPoint(benchmark::State& state) {
  const auto f = static_cast<Figure>(state.range(0));
  canvas(kSides[f]);
  cmd_draw_output("C", "VECTOR");
  double points = 0;
  for (auto _ : state) {
    hash_clear_by_name("H");
    switch (f) {
      case kHilbert: cmd_draw_hilbert_svg("H", "C", 0, 0, 4095, 4095, 10); points = 1 << 20; break;
      case kPeano: cmd_draw_peano_svg("H", "C", 0, 0, 728, 728, 6); points = 531441; break;
      case kGosper: cmd_draw_gosper_svg("H", "C", 1500, 1500, 1000, 7); points = 823544; break;
    }
  }
  const char* text = hash_get_text("H", "000000000001");
  state.counters["bytes_per_point"] = text ? static_cast<double>(std::strlen(text)) / points : 0;
}
BENCHMARK(BM_FigureSvgBytesPerPoint)->Arg(kHilbert)->Arg(kPeano)->Arg(kGosper)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
