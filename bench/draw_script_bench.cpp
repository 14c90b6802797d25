// The DRAW string script and the SVG element hash against direct calls in the same run:
//   100,000 script lines (PENSET, MOVETO, LINETO, NEWPATH)  vs  the same commands called
//   directly; svg_next_sequence over hashes of 10,000 .. 100,000 recorded elements (the next
//   number is kept with the hash: the sizes should not matter); 10,000 and 40,000 LINE
//   elements recorded into a fresh hash, beside the same with the walk over every key per
//   element that the numbering used to take; CHROMAKEY2 "LAB" of a 3840 x 2160 source;
//   DRAW BEZIER with div 2147483647 and 2^27 under a 64 MiB limit, in a child process until
//   it ends in the curve's memory error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_child.h"

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/draw_script.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/imageproc/textures.h"
#include "runtime/shapes/bezier.h"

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

// The numbering's former route: one walk over every key of the hash per new element.
int64_t walk_every_key(const char* name) {
  HashVar* hash = hash_find(name);
  int64_t largest = 0;
  for (HashEntry* e = hash ? hash->entries : nullptr; e; e = e->next) {
    if (!hash_is_visible_key(e->key) || std::strlen(e->key) != 12) continue;
    largest = std::max<int64_t>(largest, std::strtoll(e->key, nullptr, 10));
  }
  return largest + 1;
}

void record_lines(benchmark::State& state, bool walk) {
  ensure_frame();
  const int n = static_cast<int>(state.range(0));
  cmd_screen("svgcanvas", 64, 64, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  int64_t sum = 0;
  for (auto _ : state) {
    hash_clear_by_name("svglines");
    for (int i = 0; i < n; ++i) {
      if (walk) sum += walk_every_key("svglines");
      cmd_draw_line_svg("svglines", "svgcanvas", 0, i % 64, 63, i % 64);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SvgRecordLines(benchmark::State& state) { record_lines(state, false); }
BENCHMARK(BM_SvgRecordLines)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_SvgRecordLinesKeyWalk(benchmark::State& state) { record_lines(state, true); }
BENCHMARK(BM_SvgRecordLinesKeyWalk)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

void BM_BezierHugeDiv(benchmark::State& state) {
  ensure_frame();
  cmd_screen("bezcanvas", 64, 64, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  const auto div = static_cast<int32_t>(state.range(0));
  int code = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_child_ms(
                               [&] {
                                 cmd_option_memorylimit(64);
                                 cmd_draw_bezier("bezcanvas", 0, 0, 10, 40, 50, 40, 60, 0, div, 1);
                               },
                               &code) /
                           1000);
  }
  state.counters["exit_code"] = code;
}
BENCHMARK(BM_BezierHugeDiv)->Arg(2147483647)->Arg(1 << 27)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
