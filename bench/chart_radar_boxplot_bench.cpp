// RADAR and BOX PLOT against peers in the same run:
//   BOX PLOT of 8 series x 1,000,000 values on an 800 x 600 canvas (sorting each series is
//   the work), against numpy over the same series (written once as a .npy file): the
//   quartiles by np.percentile (which partitions), and by np.sort with the medians of the
//   halves (the same sort-bound work as ours). The peer times its own work inside Python,
//   loading left out, and the row reports that time (manual time).
//   RADAR of 10,000 spokes on a 1600 x 1200 canvas against /usr/bin/rsvg-convert rendering
//   the chart's SVG form (saved once by SAVESVG) to PNG, a whole process; beside it our SVG
//   form alone.
//   BUTTERFLY with values far beyond "max": its work is bounded by the canvas.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/chart/graph_boxplot.h"
#include "runtime/chart/graph_butterfly.h"
#include "runtime/chart/graph_radar.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docwrite/savesvg.h"

namespace {

constexpr int kSeries = 8;
constexpr int kSeriesValues = 1000000;
constexpr int kSpokes = 10000;
const std::string kDir = "/tmp/chart_radar_boxplot_bench_peer";

void ensure_frame() {
  if (!frame_current()) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  if (std::system(("mkdir -p " + kDir).c_str()) != 0) std::abort();
}

// Series s0 .. s7: normal values with a few far ones, the same for every run.
void make_series() {
  static bool made = false;
  if (made) return;
  made = true;
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal(100, 15);
  std::vector<double> all;
  all.reserve(static_cast<size_t>(kSeries) * kSeriesValues);
  for (int s = 0; s < kSeries; ++s) {
    char name[8];
    std::snprintf(name, sizeof name, "s%d", s);
    cmd_dim(name, kSeriesValues - 1);
    std::vector<double> v(kSeriesValues);
    for (double& x : v) x = (rng() % 1000 == 0) ? normal(rng) * 10 : normal(rng);
    array_write_numbers(array_find(name), 0, static_cast<int64_t>(v.size()), v.data());
    all.insert(all.end(), v.begin(), v.end());
  }
  // The same values for numpy: a float64 .npy of shape (8, 1000000).
  std::ofstream out(kDir + "/series.npy", std::ios::binary);
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(kSeries) +
                       ", " + std::to_string(kSeriesValues) + "), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  const uint16_t len = static_cast<uint16_t>(header.size());
  out.write("\x93NUMPY\x01\x00", 8);
  out.write(reinterpret_cast<const char*>(&len), 2);
  out << header;
  out.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size() * sizeof(double)));
}

void BM_BoxPlot8x1M(benchmark::State& state) {
  ensure_frame();
  make_series();
  const char* list = "s0|s1|s2|s3|s4|s5|s6|s7";
  for (auto _ : state) cmd_graph_boxplot_image("P", list, nullptr, nullptr);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kSeries * kSeriesValues);
}
BENCHMARK(BM_BoxPlot8x1M)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer times its own loop (loading excluded) and prints seconds.
void numpy_peer(benchmark::State& state, const char* body) {
  ensure_frame();
  make_series();
  const std::string script = kDir + "/peer.py";
  {
    std::ofstream py(script);
    py << "import numpy as np, time\n"
          "a = np.load('" << kDir << "/series.npy')\n"
          "t = time.perf_counter()\n"
          "for s in a:\n"
          "    " << body << "\n"
          "print(time.perf_counter() - t)\n";
  }
  for (auto _ : state) {
    FILE* p = popen(("/usr/bin/python3 " + script).c_str(), "r");
    double seconds = -1;
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (p != nullptr) pclose(p);
    if (seconds < 0) {
      state.SkipWithError("numpy peer failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kSeries * kSeriesValues);
}

void BM_Peer_NumpyPercentile8x1M(benchmark::State& state) {
  numpy_peer(state, "np.percentile(s, [25, 50, 75])");
}
BENCHMARK(BM_Peer_NumpyPercentile8x1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Peer_NumpySortHalves8x1M(benchmark::State& state) {
  numpy_peer(state, "v = np.sort(s); m = len(v); (np.median(v[:m // 2]), np.median(v), np.median(v[(m + 1) // 2:]))");
}
BENCHMARK(BM_Peer_NumpySortHalves8x1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void radar_setup() {
  ensure_frame();
  static bool made = false;
  if (made) return;
  made = true;
  std::vector<double> v(kSpokes);
  std::mt19937 rng(3);
  for (double& x : v) x = 20 + rng() % 80;
  cmd_dim("R", kSpokes - 1);
  array_write_numbers(array_find("R"), 0, kSpokes, v.data());
  hash_set_number("RI", "width", 1600);
  hash_set_number("RI", "height", 1200);
  cmd_graph_radar_svg("RS", "R", "RI", nullptr);
  if (cmd_savesvg((kDir + "/radar.svg").c_str(), "RS", 1, 0)[0] == '\0') std::abort();
}

void BM_Radar10000Spokes(benchmark::State& state) {
  radar_setup();
  for (auto _ : state) cmd_graph_radar_image("P", "R", "RI", nullptr);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_Radar10000Spokes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Radar10000SpokesSvgForm(benchmark::State& state) {
  radar_setup();
  for (auto _ : state) cmd_graph_radar_svg("RS", "R", "RI", nullptr);
}
BENCHMARK(BM_Radar10000SpokesSvgForm)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Peer_RsvgRadar10000Spokes(benchmark::State& state) {
  radar_setup();
  const std::string command = "/usr/bin/rsvg-convert " + kDir + "/radar.svg -o " + kDir + "/radar.png";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("rsvg-convert failed");
    return;
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
  }
}
BENCHMARK(BM_Peer_RsvgRadar10000Spokes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Bars a hundred orders of magnitude beyond "max": the time matches that of bars that end
// inside the plot.
void BM_Butterfly(benchmark::State& state) {
  ensure_frame();
  const double value = state.range(0) == 0 ? 50 : 1e300;
  std::vector<double> v(100, value);
  cmd_dim("BL", 99);
  array_write_numbers(array_find("BL"), 0, 100, v.data());
  hash_set_number("BI", "autoscale", 0);
  hash_set_number("BI", "max", 100);
  for (auto _ : state) cmd_graph_butterfly_image("P", "BL", "BL", "BI", nullptr);
}
BENCHMARK(BM_Butterfly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
