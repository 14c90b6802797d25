// The DRAW string script and the SVG element hash against direct calls in the same run:
//   100,000 script lines (PENSET, MOVETO, LINETO, NEWPATH)  vs  the same commands called
//   directly; svg_next_sequence over hashes of 10,000 .. 100,000 recorded elements (one scan
//   per element: compare the sizes); CHROMAKEY2 "LAB" of a 3840 x 2160 source.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/draw_script.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/imageproc/textures.h"

namespace {

constexpr int kLines = 100000;

void ensure_frame() {
  if (!frame_current()) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

void BM_ScriptLines(benchmark::State& state) {
  ensure_frame();
  cmd_screen("canvas", 64, 64, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  std::string script;
  for (int i = 0; i < kLines / 4; ++i) {
    script += "PENSET," + std::to_string(i % 256) + ",0,0,255\n";
    script += "M " + std::to_string(i % 64) + " 3\n";
    script += "LINETO, " + std::to_string(i % 60) + " + 2, MAX(1, 5)\n";
    script += "NP\n";
  }
  for (auto _ : state) run_draw_script(nullptr, "canvas", script.c_str(), 1);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScriptLines)->Unit(benchmark::kMillisecond);

void BM_ScriptLinesDirectPeer(benchmark::State& state) {
  ensure_frame();
  cmd_screen("canvas", 64, 64, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  for (auto _ : state) {
    for (int i = 0; i < kLines / 4; ++i) {
      cmd_draw_penset("canvas", i % 256, 0, 0, 255);
      cmd_draw_moveto("canvas", i % 64, 3);
      cmd_draw_lineto("canvas", i % 60 + 2, 5);
      cmd_draw_newpath("canvas");
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScriptLinesDirectPeer)->Unit(benchmark::kMillisecond);

void BM_SvgNextSequence(benchmark::State& state) {
  ensure_frame();
  const int n = static_cast<int>(state.range(0));
  hash_clear_by_name("svgbench");
  for (int i = 1; i <= n; ++i) {
    hash_set_string("svgbench", svg_element_key(i).c_str(), "<rect/>");
  }
  for (auto _ : state) benchmark::DoNotOptimize(svg_next_sequence("svgbench"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SvgNextSequence)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ChromaKey2Lab4K(benchmark::State& state) {
  ensure_frame();
  const double green[4] = {0, 255, 0, 255};
  const int32_t flags[4] = {0, 0, 0, 0};
  cmd_screen("src", 3840, 2160, nullptr, 4, nullptr, flags, green, nullptr, 1, 0, 0);
  cmd_screen("dst", 3840, 2160, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  for (auto _ : state) {
    cmd_draw_chromakey2("dst", "src", 0, 0, "LAB", 87.7, -86.2, 83.2, 0, -1, 0.5, 1, 0, nullptr);
  }
}
BENCHMARK(BM_ChromaKey2Lab4K)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
