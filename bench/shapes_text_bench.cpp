// Shapes and text on 1000 x 1000 pixel arrays: a 2,000-point closed Lissajous curve stroked
// through the curve framework's raster form at antialias factor 8, and 1,000 labels drawn
// in the system font "DejaVu Sans" at 12 points (16 pixels). The peers (pycairo stroking
// the same points antialiased, Pillow's ImageDraw.text with the same font file) are timed
// by bench/shapes_text_peers.py; see bench/README.md. Peak memory is reported by the
// tracked allocator here and by /usr/bin/time -f %M for the whole process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/font_text.h"

namespace {

constexpr int kSide = 1000;
constexpr int kCurvePoints = 2000;
constexpr int kLabels = 1000;

ArrayDesc* canvas(const char* name) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  ArrayDesc* a = cmd_screen(name, kSide, kSide, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number(name, 255);
  return a;
}

// x = 500 + r sin(3t + pi/2), y = 500 + r sin(4t), 2,000 samples, the first point
// repeated at the end to close it (the same list the peer strokes). r = 450 spans nearly
// the whole target; r = 90 keeps the curve (and so the supersampled window) to 180 x 180.
std::vector<IntPoint> lissajous(double r) {
  std::vector<IntPoint> p;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double t = 2 * M_PI * i / kCurvePoints;
    p.push_back({static_cast<int32_t>(std::lround(500 + r * std::sin(3 * t + M_PI / 2))),
                 static_cast<int32_t>(std::lround(500 + r * std::sin(4 * t)))});
  }
  p.push_back(p.front());
  return p;
}

void BM_LissajousStrokeAa8(benchmark::State& state) {
  canvas("C");
  cmd_draw_width("C", 3);
  const std::vector<IntPoint> points = lissajous(static_cast<double>(state.range(0)));
  for (auto _ : state)
    draw_polyline_aa_supersampled("C", points.data(), static_cast<int32_t>(points.size()), 8);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_LissajousStrokeAa8)->Arg(450)->Arg(90)->Unit(benchmark::kMillisecond);

// The Lissajous stroke of radius state.range(0) on a fresh white array named name, pen 3,
// by stroke(array, points, count) once per iteration.
template <class Stroke>
void lissajous_rows(benchmark::State& state, const char* name, Stroke&& stroke) {
  ArrayDesc* a = canvas(name);
  cmd_draw_width(name, 3);
  const std::vector<IntPoint> points = lissajous(static_cast<double>(state.range(0)));
  for (auto _ : state) stroke(a, points.data(), static_cast<int32_t>(points.size()));
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

// The same strips painted subpixel by subpixel (what the counted strips of a solid stroke
// must match, and what they replace).
void BM_LissajousStrokeAa8Painted(benchmark::State& state) {
  lissajous_rows(state, "P", [](ArrayDesc* a, const IntPoint* p, int32_t n) {
    stroke_polyline_supersampled_painted_strips(a, kSide, kSide, p, n, 0, 8, 0, kAaStripBytes);
  });
}
BENCHMARK(BM_LissajousStrokeAa8Painted)->Arg(450)->Arg(90)->Unit(benchmark::kMillisecond);

// The same stroke through the plain route: one canvas over the whole window the stroke can
// reach, filled from the target and averaged back block by block. Run it in its own
// process for its peak.
void BM_LissajousStrokeAa8Window(benchmark::State& state) {
  lissajous_rows(state, "W", [](ArrayDesc* a, const IntPoint* p, int32_t n) {
    stroke_polyline_supersampled_window(a, kSide, kSide, p, n, 0, 8, 0);
  });
}
BENCHMARK(BM_LissajousStrokeAa8Window)->Arg(450)->Arg(90)->Unit(benchmark::kMillisecond);

// Label i: "Label 0000".."Label 0999" at column (i % 10) * 100, row (i / 10) * 10.
void draw_labels() {
  char text[32];
  for (int i = 0; i < kLabels; ++i) {
    std::snprintf(text, sizeof text, "Label %04d", i);
    font_draw_text("T", (i % 10) * 100, (i / 10) * 10, text);
  }
}

void BM_SystemFontLabels1000(benchmark::State& state) {
  canvas("T");
  font_set_state("DejaVu Sans", "", 12, 1, 0, 0, 0);
  TextMetrics m{};
  font_measure_text("Label 0000", &m);
  if (m.height != 16 && m.height < 10) state.SkipWithError("system font not served");
  // The first pass opens the face (fontconfig, FreeType) and fills the glyph cache.
  const uint64_t cold_before = mem_used_bytes();
  draw_labels();
  const uint64_t cold_after = mem_used_bytes();
  const uint64_t before = mem_used_bytes();
  for (auto _ : state) draw_labels();
  const uint64_t after = mem_used_bytes();
  state.counters["labels"] = kLabels;
  state.counters["cold_B_per_label"] =
      static_cast<double>(cold_after - cold_before) / kLabels;
  state.counters["warm_B_per_label"] =
      (static_cast<double>(after) - static_cast<double>(before)) /
      (static_cast<double>(kLabels) * static_cast<double>(state.iterations()));
  state.counters["text_w"] = m.width;
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_SystemFontLabels1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
