// Chart kinds against rsvg-convert in the same run:
//   a LINE chart of 100,000 points and a BAR chart of 1,000 values, 1600 x 1200, drawn by
//   the new-image form (cmd_graph_image), against rsvg-convert rendering the SVG document
//   of the same chart (written once by cmd_graph_svg and SAVESVG, outside the timing) to a
//   PNG file and to a PNG on /dev/null. Each peer run includes its process start;
//   BM_Peer_RsvgEmpty renders an empty 1600 x 1200 document, its fixed cost.
// Ours: peak_MiB is the tracked allocator's peak.
// Bounded work on hostile input, ours only:
//   a PIE of N equal slices, 800 x 600 new image (BM_PieSlicesNewImage/N): the pie is
//   painted in one pass over its disc, so its time follows the disc and not N times it;
//   the SVG form of a LINE chart of 8 points whose "xgridcount" and "ygridcount" are both N
//   (BM_SvgGridCount/N): the grid writes at most one line element per pixel of the plot side;
//   the same chart with the grids off and AUTO tick labels on both axes (BM_SvgTickLabelCount/N):
//   at most one label element per pixel of the plot side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_output.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docwrite/savesvg.h"

namespace {

constexpr int kW = 1600;
constexpr int kH = 1200;
constexpr int kLinePoints = 100000;
constexpr int kBars = 1000;
const std::string kDir = "/tmp/chart_kinds_bench";

void ensure_frame() {
  if (!frame_current()) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  ensure_frame();
  cmd_dim("line", kLinePoints - 1);
  for (int i = 0; i < kLinePoints; ++i) array_set_number_at("line", i, std::sin(i * 0.001) * 100 + (i % 7));
  cmd_dim("bars", kBars - 1);
  for (int i = 0; i < kBars; ++i) array_set_number_at("bars", i, (i * 37) % 101);
  hash_set_number("info", "width", kW);
  hash_set_number("info", "height", kH);
  hash_set_string("info", "title", "1000");
  std::system(("mkdir -p " + kDir).c_str());
  // The peers' documents, written once.
  cmd_graph_svg(kGraphKindLine, "line_svg", "line", "info", nullptr, nullptr, nullptr);
  cmd_savesvg((kDir + "/line.svg").c_str(), "line_svg", 0, 0);
  cmd_graph_svg(kGraphKindBar, "bar_svg", "bars", "info", nullptr, nullptr, nullptr);
  cmd_savesvg((kDir + "/bar.svg").c_str(), "bar_svg", 0, 0);
  hash_set_string("empty_svg", "__svgmeta.width", "1600");
  hash_set_string("empty_svg", "__svgmeta.height", "1200");
  cmd_savesvg((kDir + "/empty.svg").c_str(), "empty_svg", 0, 0);
}

void ours(benchmark::State& state, int32_t kind, const char* data) {
  setup();
  cmd_graph_image(kind, "g", data, "info", nullptr, nullptr, nullptr);  // warm-up
  for (auto _ : state) cmd_graph_image(kind, "g", data, "info", nullptr, nullptr, nullptr);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

void peer(benchmark::State& state, const char* document, const char* out) {
  setup();
  // rsvg-convert refuses "-o /dev/null"; the null forms write standard output there.
  const std::string target = std::string(out) == "/dev/null" ? " > /dev/null" : std::string(" -o ") + out;
  const std::string command = "/usr/bin/rsvg-convert " + kDir + "/" + document + target;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("rsvg-convert failed");
  }
}

void BM_Line100kNewImage(benchmark::State& state) { ours(state, kGraphKindLine, "line"); }
void BM_Bar1000NewImage(benchmark::State& state) { ours(state, kGraphKindBar, "bars"); }
void BM_Peer_RsvgLine100kPng(benchmark::State& state) { peer(state, "line.svg", (kDir + "/line.png").c_str()); }
void BM_Peer_RsvgLine100kNull(benchmark::State& state) { peer(state, "line.svg", "/dev/null"); }
void BM_Peer_RsvgBar1000Png(benchmark::State& state) { peer(state, "bar.svg", (kDir + "/bar.png").c_str()); }
void BM_Peer_RsvgBar1000Null(benchmark::State& state) { peer(state, "bar.svg", "/dev/null"); }
void BM_Peer_RsvgEmpty(benchmark::State& state) { peer(state, "empty.svg", "/dev/null"); }

void BM_PieSlicesNewImage(benchmark::State& state) {
  ensure_frame();
  const int64_t n = state.range(0);
  cmd_dim("pie", static_cast<double>(n - 1));
  for (int64_t i = 0; i < n; ++i) array_set_number_at("pie", static_cast<double>(i), 1);
  hash_clear_by_name("pie_info");
  hash_find_or_create("pie_info");
  for (auto _ : state) cmd_graph_image(kGraphKindPie, "g", "pie", "pie_info", nullptr, nullptr, nullptr);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

// The SVG LINE chart of 8 points whose "xgridcount" and "ygridcount" are both the argument,
// into the hash `prefix`_svg; with ticks the grids are off and both axes have AUTO labels.
void svg_count_chart(benchmark::State& state, const std::string& prefix, bool ticks) {
  ensure_frame();
  const std::string data = prefix + "_data", info = prefix + "_info", svg = prefix + "_svg";
  cmd_dim(data.c_str(), 7);
  for (int i = 0; i < 8; ++i) array_set_number_at(data.c_str(), i, i % 3);
  hash_clear_by_name(info.c_str());
  hash_set_number(info.c_str(), "xgridcount", static_cast<double>(state.range(0)));
  hash_set_number(info.c_str(), "ygridcount", static_cast<double>(state.range(0)));
  if (ticks) {
    hash_set_number(info.c_str(), "grid", 0);
    hash_set_string(info.c_str(), "xticklabels", "AUTO");
    hash_set_string(info.c_str(), "yticklabels", "AUTO");
  }
  for (auto _ : state) cmd_graph_svg(kGraphKindLine, svg.c_str(), data.c_str(), info.c_str(), nullptr, nullptr, nullptr);
  state.counters["elements"] = static_cast<double>(hash_count(svg.c_str()));
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

void BM_SvgGridCount(benchmark::State& state) { svg_count_chart(state, "grid", false); }

void BM_SvgTickLabelCount(benchmark::State& state) { svg_count_chart(state, "tick", true); }

}  // namespace

BENCHMARK(BM_PieSlicesNewImage)->Arg(100)->Arg(1000)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgGridCount)->Arg(6)->Arg(10000)->Arg(1000000)->Arg(INT32_MAX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgTickLabelCount)->Arg(6)->Arg(10000)->Arg(1000000)->Arg(INT32_MAX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Line100kNewImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bar1000NewImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_RsvgLine100kPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_RsvgLine100kNull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_RsvgBar1000Png)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_RsvgBar1000Null)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_RsvgEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
