// Antialiased DRAW shape outlines with pen 3: a circle (8 x 8 supersampled ring), a rounded
// rectangle and a 270-degree arc (9 x 9 supersampled windows) on a white 1000 x 1000 pixel
// array, and the same shapes three times larger on 3000 x 3000, where the whole canvas
// would be beyond the limits and each shape draws its polyline outline instead. The peer
// (pycairo stroking the same shapes at width 3 with its default antialiasing) is timed by
// bench/shapes_aa_peers.py; see bench/README.md. Peak memory: the tracked allocator here,
// /usr/bin/time -f %M for the whole process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/rectangles.h"

namespace {

// A white side x side array with antialias on and pen 3 in black.
void canvas(const char* name, int32_t side) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen(name, side, side, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number(name, 255);
  cmd_draw_penset(name, 0, 0, 0, 255);
  cmd_draw_width(name, 3);
  cmd_draw_antialias(name, 1);
}

// Shapes scale with the side: k = side / 1000.
void BM_AaCircle(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const int32_t k = side / 1000;
  canvas("C", side);
  for (auto _ : state) cmd_draw_circle("C", 500 * k, 500 * k, 450 * k);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_AaCircle)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// A wide ring: pen 10, radius 400 on 1000 x 1000.
void BM_AaCircleWide(benchmark::State& state) {
  canvas("CW", 1000);
  cmd_draw_width("CW", 10);
  for (auto _ : state) cmd_draw_circle("CW", 500, 500, 400);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_AaCircleWide)->Unit(benchmark::kMillisecond);

void BM_AaRoundRect(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const int32_t k = side / 1000;
  canvas("R", side);
  for (auto _ : state) cmd_draw_roundrect("R", 50 * k, 50 * k, 900 * k, 900 * k, 100 * k, 100 * k);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_AaRoundRect)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// A circle (8 x 8 ring) and a rounded rectangle (9 x 9) in turn on one 1000 x 1000 target:
// each pass follows one of the other factor.
void BM_AaCircleThenRoundRect(benchmark::State& state) {
  canvas("CR", 1000);
  for (auto _ : state) {
    cmd_draw_circle("CR", 500, 500, 450);
    cmd_draw_roundrect("CR", 50, 50, 900, 900, 100, 100);
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_AaCircleThenRoundRect)->Unit(benchmark::kMillisecond);

void BM_AaArc(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const int32_t k = side / 1000;
  canvas("A", side);
  for (auto _ : state) cmd_draw_arc("A", 500 * k, 500 * k, 450 * k, 0, 270, "CW", 0);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_AaArc)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Each shape once on a fresh white target (refilled outside the timing), as a picture's
// first outline is drawn: the rows above run over one target many times, where the edge
// pixels keep darkening into values that are no longer whole numbers.
void BM_AaOnFreshTarget(benchmark::State& state) {
  canvas("F", 1000);
  for (auto _ : state) {
    state.PauseTiming();
    array_fill_number("F", 255);
    state.ResumeTiming();
    switch (state.range(0)) {
      case 0: cmd_draw_circle("F", 500, 500, 450); break;
      case 1: cmd_draw_roundrect("F", 50, 50, 900, 900, 100, 100); break;
      default: cmd_draw_arc("F", 500, 500, 450, 0, 270, "CW", 0); break;
    }
  }
  static const char* const kNames[] = {"circle", "rounded rectangle", "arc"};
  state.SetLabel(kNames[std::min<int64_t>(state.range(0), 2)]);
}
BENCHMARK(BM_AaOnFreshTarget)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Each shape redrawn on a target of fractions that differ from pixel to pixel (a photograph
// turned to doubles), drawn a few times first so that the cells it does not reach have
// settled into their own means: no two edge pixels hold one value, so little is shared
// between them.
void BM_AaOnVariedTarget(benchmark::State& state) {
  canvas("V", 1000);
  const int64_t cells = int64_t{1000} * 1000 * 4;
  std::vector<double> varied(static_cast<size_t>(cells));
  uint64_t x = 88172645463325252ull;
  for (double& v : varied) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<double>(x % 25500) / 100.0 + 1.0 / 3;
  }
  array_write_numbers(array_find("V"), array_option_base(), cells, varied.data());
  auto draw = [&] {
    switch (state.range(0)) {
      case 0: cmd_draw_circle("V", 500, 500, 450); break;
      case 1: cmd_draw_roundrect("V", 50, 50, 900, 900, 100, 100); break;
      default: cmd_draw_arc("V", 500, 500, 450, 0, 270, "CW", 0); break;
    }
  };
  for (int k = 0; k < 8; ++k) draw();
  for (auto _ : state) draw();
  static const char* const kNames[] = {"circle", "rounded rectangle", "arc"};
  state.SetLabel(kNames[std::min<int64_t>(state.range(0), 2)]);
}
BENCHMARK(BM_AaOnVariedTarget)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Each shape as bench/shapes_aa_peers.py draws it: on a white target one draw first (the
// peer's warm-up), then five timed draws of which the fastest counts, the target white again
// for every round. The rows above draw one target for as long as the benchmark runs, and its
// edge pixels darken round after round into values that the peer's six draws never reach.
// Besides the three outlines, the wide ring, a 900 x 900 rectangle (pen 3 covers whole
// pixels, so the target stays bytes) and a 900 x 700 ellipse.
void BM_AaAsThePeer(benchmark::State& state) {
  canvas("P", 1000);
  const int64_t shape = state.range(0);
  cmd_draw_width("P", shape == 1 ? 10 : 3);
  auto draw = [&] {
    switch (shape) {
      case 0: cmd_draw_circle("P", 500, 500, 450); break;
      case 1: cmd_draw_circle("P", 500, 500, 400); break;
      case 2: cmd_draw_roundrect("P", 50, 50, 900, 900, 100, 100); break;
      case 3: cmd_draw_arc("P", 500, 500, 450, 0, 270, "CW", 0); break;
      case 4: cmd_draw_rect("P", 50, 50, 900, 900); break;
      default: cmd_draw_ellipse("P", 50, 50, 900, 700); break;
    }
  };
  for (auto _ : state) {
    array_fill_number("P", 255);
    draw();
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
      const auto start = std::chrono::steady_clock::now();
      draw();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    state.SetIterationTime(best);
  }
  static const char* const kNames[] = {"circle", "wide ring", "rounded rectangle", "arc",
                                       "rectangle", "ellipse"};
  state.SetLabel(kNames[std::min<int64_t>(shape, 5)]);
}
BENCHMARK(BM_AaAsThePeer)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
