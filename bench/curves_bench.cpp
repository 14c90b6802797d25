// CREATEIMAGE curves on 1000 x 1000: the supersampled run stroke at factor 8, a rose at aa 4
// and a rose at aa 8 (in one colour and in an image, strips against the whole canvas); the
// rose against rsvg-convert and ImageMagick drawing the same polyline
// (bench/curves_peers.sh times those, see bench/README.md). Peak memory is reported by
// the tracked allocator.
#include <benchmark/benchmark.h>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/param_curves.h"
#include "runtime/shapes/polyline_aa.h"

namespace {

constexpr int kSide = 1000;

ArrayDesc* canvas(const char* name) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  ArrayDesc* a = cmd_screen(name, kSide, kSide, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number(name, 255);
  cmd_draw_width(name, 3);
  return a;
}

// The rose r = 450 cos(5t) about the centre, sampled every quarter degree.
CurveSpec rose() {
  CurveSpec c{};
  c.kind = CurveKind::kRose;
  c.cx = c.cy = kSide / 2.0;
  c.a = 450;
  c.k = 5;
  c.stepDeg = 0.25;
  c.scale = 1;
  return c;
}

// The rose stroked at factor 8 on a fresh white array named name by
// stroke(array, points, count) once per iteration.
template <class Stroke>
void rose_rows(benchmark::State& state, const char* name, Stroke&& stroke) {
  ArrayDesc* a = canvas(name);
  IntPoint* points = nullptr;
  int32_t n = gen_curve_sample(rose(), 1, &points);
  for (auto _ : state) stroke(a, points, n);
  mem_free(points);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

void BM_PolylineAaFactor8(benchmark::State& state) {
  rose_rows(state, "P", [](ArrayDesc* a, const IntPoint* p, int32_t n) {
    curve_draw_polyline_aa(a, kSide, kSide, p, n, 8);
  });
}
BENCHMARK(BM_PolylineAaFactor8)->Unit(benchmark::kMillisecond);

// The same stroke through one canvas the whole target eight times finer (the plain route
// the strips replace). Run it in its own process for its peak.
void BM_PolylineAaFactor8Canvas(benchmark::State& state) {
  rose_rows(state, "Q", [](ArrayDesc* a, const IntPoint* p, int32_t n) {
    curve_draw_polyline_aa_canvas(a, kSide, kSide, p, n, 8);
  });
}
BENCHMARK(BM_PolylineAaFactor8Canvas)->Unit(benchmark::kMillisecond);

void BM_RoseAa4(benchmark::State& state) {
  canvas("R");
  for (auto _ : state) cmd_createimage_rose_curve("R", kSide / 2.0, kSide / 2.0, 450, 5, 1, 4);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_RoseAa4)->Unit(benchmark::kMillisecond);

// The rose at aa 8 (a 2 GiB canvas of doubles were it held whole), in one colour and in a
// GLOBAL image: CREATEIMAGE's strips against the whole canvas (the plain route the strips
// replace). Run each in its own process for its peak.
void rose_aa8(benchmark::State& state, const char* name, bool image, bool whole_canvas) {
  ArrayDesc* a = canvas(name);
  array_slot_set_number(a, array_option_base(), 0.5);  // doubles, as a drawn picture holds
  if (image) {
    ArrayDesc* tile = cmd_screen("TILE", 3, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
    for (int i = 0; i < 24; ++i) array_slot_set_number(tile, array_option_base() + i, 10 * i);
    cmd_draw_strokeset_image(name, "TILE", "GLOBAL");
    a = array_find_or_error(name);
  }
  for (auto _ : state) {
    if (whole_canvas) {
      gen_curve_stroke_aa_canvas(a, kSide, kSide, rose(), 8);
    } else {
      gen_curve_stroke_aa(a, kSide, kSide, rose(), 8, kAaStripBytes);
    }
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

void BM_RoseAa8(benchmark::State& state) { rose_aa8(state, "S", false, false); }
BENCHMARK(BM_RoseAa8)->Unit(benchmark::kMillisecond);
void BM_RoseAa8Canvas(benchmark::State& state) { rose_aa8(state, "T", false, true); }
BENCHMARK(BM_RoseAa8Canvas)->Unit(benchmark::kMillisecond);
void BM_RoseAa8Image(benchmark::State& state) { rose_aa8(state, "U", true, false); }
BENCHMARK(BM_RoseAa8Image)->Unit(benchmark::kMillisecond);
void BM_RoseAa8ImageCanvas(benchmark::State& state) { rose_aa8(state, "V", true, true); }
BENCHMARK(BM_RoseAa8ImageCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
