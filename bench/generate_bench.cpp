// CREATEIMAGE gradients on 4000 x 3000 against ImageMagick's gradient:red-blue and
// radial-gradient: of the same size (bench/generate_peers.sh times those, see
// bench/README.md). The stop form sorts and samples three stops per pixel. The SVG form of
// a 1000 x 1000 horizontal gradient writes a million rect elements into a hash.
#include <benchmark/benchmark.h>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/generate/generated_svg.h"
#include "runtime/generate/gradients.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

void canvas(const char* name) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen(name, kWidth, kHeight, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

void BM_LinearGradient(benchmark::State& state) {
  canvas("G");
  for (auto _ : state) {
    cmd_createimage_linear_gradient("G", 0, 0, 0, kHeight - 1, 255, 0, 0, 255, 0, 0, 255, 255,
                                    nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LinearGradient)->Unit(benchmark::kMillisecond);

void BM_RadialGradient(benchmark::State& state) {
  canvas("G");
  for (auto _ : state) {
    cmd_createimage_radial_gradient("G", kWidth / 2.0, kHeight / 2.0, 0, 2500, 255, 0, 0, 255, 0,
                                    0, 255, 255, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RadialGradient)->Unit(benchmark::kMillisecond);

void BM_LinearStopsGradient(benchmark::State& state) {
  canvas("G");
  const double stops[] = {0, 0, 255, 0, 0, 255, 2000, 0, 0, 255, 0, 255, 3999, 0, 0, 0, 255, 255};
  cmd_dim("S", 17 + array_option_base());
  for (int i = 0; i < 18; ++i) array_set_number_at("S", i + array_option_base(), stops[i]);
  for (auto _ : state) cmd_createimage_linear_gradient_stops("G", "S", nullptr);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LinearStopsGradient)->Unit(benchmark::kMillisecond);

// Every pixel of a row differs, so each becomes its own rect: a million hash entries per
// call (raster and SVG picture both drawn). Run alone for a meaningful peak.
void BM_LinearGradientSvg1000(benchmark::State& state) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen("S", 1000, 1000, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  for (auto _ : state) {
    hash_clear_by_name("H");
    cmd_createimage_linear_gradient_svg("H", "S", 0, 0, 999, 0, 255, 0, 0, 255, 0, 0, 255, 255,
                                        nullptr);
  }
  state.counters["entries"] = hash_count("H");
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_LinearGradientSvg1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same picture recorded by the per-element writer (svg_raster_to_rects, the hash found
// by name and the fill text formatted for every rect), the route the command took before
// its batched writer: run both, each in its own process, for the ratio.
void BM_LinearGradientSvg1000Plain(benchmark::State& state) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen("S", 1000, 1000, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  const auto fill = [](const char* name) {
    gen_fill_linear_gradient(name, 0, 0, 999, 0, 255, 0, 0, 255, 0, 0, 255, 255, nullptr);
  };
  for (auto _ : state) {
    hash_clear_by_name("H");
    ArrayDesc* target = draw_select_target("S");
    fill("S");
    ArrayDesc* temp = svg_create_temp_canvas(kGenSvgLinearTemp, target, 1000, 1000);
    fill(kGenSvgLinearTemp);
    int64_t sequence = svg_next_sequence("H");
    svg_raster_to_rects("H", temp, 0, 0, &sequence);
    draw_select_target("S");
    svg_write_meta("H", 1000, 1000);
  }
  state.counters["entries"] = hash_count("H");
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_LinearGradientSvg1000Plain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
