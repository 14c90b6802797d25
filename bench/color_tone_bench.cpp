// Colour-model conversions and tone operations, timed on 12 megapixels (4000 x 3000):
//   RGB to HSV, HSL and Lab on a buffer of doubles in 0..1 (the per-pixel conversions alone);
//   HUE and SATURATION adjustments and histogram equalisation on a pixel array (the whole
//   IMAGE operation: source checks, private target, pixel loop, metadata).
// The peers (cv2.cvtColor on float32, HSV/HLS/Lab conversions and equalizeHist on uint8) are
// timed on the same picture by bench/color_tone_peers.py; the ratios are in bench/README.md.
#include <benchmark/benchmark.h>

#include "bench_picture.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/imageproc/color_adjust.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/equalize.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;


const std::vector<double>& unit_rgb() {
  static const std::vector<double> rgb = [] {
    std::vector<double> v(static_cast<size_t>(kW) * kH * 3);
    size_t i = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) v[i++] = bench_picture_sample(x, y, c) / 255.0;
    return v;
  }();
  return rgb;
}


template <class Convert>
void convert_all(benchmark::State& state, Convert convert) {
  const std::vector<double>& rgb = unit_rgb();
  std::vector<double> out(rgb.size());
  for (auto _ : state) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
      convert(rgb[i], rgb[i + 1], rgb[i + 2], &out[i], &out[i + 1], &out[i + 2]);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_RgbToHsv12Mp(benchmark::State& state) { convert_all(state, color_rgb_to_hsv); }
void BM_RgbToHsl12Mp(benchmark::State& state) { convert_all(state, color_rgb_to_hsl); }
void BM_RgbToLab12Mp(benchmark::State& state) { convert_all(state, color_rgb_to_lab); }

// Each iteration starts from a fresh picture (not timed), so every run does the same work.
template <class Op>
void on_picture(benchmark::State& state, Op op) {
  for (auto _ : state) {
    state.PauseTiming();
    bench_make_picture("pic", kW, kH);
    state.ResumeTiming();
    op();
  }
}

void BM_Hue12Mp(benchmark::State& state) {
  on_picture(state, [] { image_hue("pic", "pic", 1, 40); });
}
void BM_Saturation12Mp(benchmark::State& state) {
  on_picture(state, [] { image_saturation("pic", "pic", 1, 0, nullptr, 30); });
}
void BM_Equalize12Mp(benchmark::State& state) {
  on_picture(state, [] { image_equalize("pic", "pic", 1); });
}

}  // namespace

BENCHMARK(BM_RgbToHsv12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RgbToHsl12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RgbToLab12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hue12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Saturation12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Equalize12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
