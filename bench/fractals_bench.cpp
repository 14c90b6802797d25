// CREATEIMAGE escape-time fractals and the Buddhabrot against a plain C++ double loop doing
// the same sampling, iteration and colouring into a buffer of doubles (no array, no words);
// bench/fractals_peers.py times numpy's vectorised form of the same work (see
// bench/README.md).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/core/frames.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/buddhabrot.h"
#include "runtime/generate/escape_fractals.h"
#include "runtime/numeric/random.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMaxIter = 1000;
constexpr double kCx = -0.5, kCy = 0, kViewWidth = 3;

void canvas(const char* name, int w, int h) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

double wrap(double a, double b) {
  double v = std::fmod(a + b, 256.0);
  if (!std::isfinite(v)) return 0;
  if (v < 0) v += 256;
  return v > 255 ? 255 : v;
}

// The peer: the same view mapping, supersampling, iteration and CLASSIC colour, averaged
// into a plain vector.
void plain_mandelbrot(std::vector<double>& out, int aa) {
  double vh = kViewWidth * kHeight / kWidth;
  double dx = kWidth - 1, dy = kHeight - 1;
  double sx = kViewWidth / dx, sy = vh / dy;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < aa; ++k) {
        double im = (y / dy - 0.5) * vh + kCy + ((k + 0.5) / aa - 0.5) * sy;
        for (int l = 0; l < aa; ++l) {
          double re = (x / dx - 0.5) * kViewWidth + kCx + ((l + 0.5) / aa - 0.5) * sx;
          double zr = 0, zi = 0;
          int m = 0;
          while (m < kMaxIter && zr * zr + zi * zi <= 4) {
            double nr = zr * zr - zi * zi + re;
            zi = 2 * zr * zi + im;
            zr = nr;
            ++m;
          }
          if (m < kMaxIter) {
            double s = 3.0 * m;
            sum[0] += wrap(9.0 * m, s);
            sum[1] += wrap(7.0 * m, 0.75 * s);
            sum[2] += wrap(5.0 * m, 0.5 * s);
          }
          sum[3] += 255;
        }
      }
      double* p = &out[(static_cast<size_t>(y) * kWidth + x) * 4];
      for (int c = 0; c < 4; ++c) p[c] = sum[c] / (aa * aa);
    }
  }
}

void BM_Mandelbrot(benchmark::State& state) {
  canvas("M", kWidth, kHeight);
  double aa = static_cast<double>(state.range(0));
  for (auto _ : state) {
    cmd_createimage_mandelbrot("M", kCx, kCy, kViewWidth, kMaxIter, 0, nullptr, nullptr, aa);
  }
}
BENCHMARK(BM_Mandelbrot)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MandelbrotPlainLoop(benchmark::State& state) {
  std::vector<double> out(static_cast<size_t>(kWidth) * kHeight * 4);
  int aa = static_cast<int>(state.range(0));
  for (auto _ : state) {
    plain_mandelbrot(out, aa);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MandelbrotPlainLoop)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10^7 samples at maxIter 200 on 800 x 600.
void BM_Buddhabrot(benchmark::State& state) {
  canvas("B", 800, 600);
  for (auto _ : state) {
    cmd_createimage_buddhabrot("B", -0.5, 0, 3, 200, 1e7, nullptr, 1, 1);
  }
}
BENCHMARK(BM_Buddhabrot)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
