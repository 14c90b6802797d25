// STACKEDLINE and HISTOGRAM against their peers in the same run:
//   STACKEDLINE of 8 series x 10,000 points on a 1600 x 1200 picture (raster form, and the
//   SVG form into its element hash), against /usr/bin/rsvg-convert rendering that same SVG
//   form (written once as a file) to a 1600 x 1200 PNG;
//   HISTOGRAM binning of 10^7 values into 1000 bins (graph_histogram_bins, both passes),
//   against numpy.histogram over the same values with the same range and bin count, timed
//   inside one /usr/bin/python3 process (its start and the loading of the values left out).
// Ours: the tracked allocator's peak over the whole process (inputs included) is the
// counter peak_MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/chart/graph_histogram.h"
#include "runtime/chart/graph_stackedline.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"

namespace {

constexpr int kSeries = 8;
constexpr int kPoints = 10000;
constexpr int64_t kValues = 10000000;
constexpr int kBins = 1000;
const std::string kDir = "/tmp/stacked_histogram_bench";

void ensure_frame() {
  if (!frame_current()) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

std::string series_list() {
  std::string list;
  for (int j = 0; j < kSeries; ++j) list += (j ? "|s" : "s") + std::to_string(j);
  return list;
}

// Eight wavy non-negative series and the options of the 1600 x 1200 picture.
void make_stackedline_inputs() {
  ensure_frame();
  for (int j = 0; j < kSeries; ++j) {
    std::string name = "s" + std::to_string(j);
    cmd_dim(name.c_str(), kPoints - 1);
    ArrayDesc* a = array_find_or_error(name.c_str());
    for (int i = 0; i < kPoints; ++i) {
      array_slot_set_number(a, i, 2 + std::sin(i * 0.01 + j) + 0.5 * std::cos(i * 0.037 * (j + 1)));
    }
  }
  hash_set_number("I", "width", 1600);
  hash_set_number("I", "height", 1200);
}

void make_histogram_values() {
  ensure_frame();
  cmd_dim("hv", static_cast<double>(kValues - 1));
  ArrayDesc* a = array_find_or_error("hv");
  std::mt19937_64 rng(41);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> v(kValues);
  for (double& x : v) x = normal(rng);
  array_write_numbers(a, 0, kValues, v.data());
  hash_set_number("H", "bins", kBins);
  std::system(("mkdir -p " + kDir).c_str());
  std::ofstream out(kDir + "/values.f64", std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
}

void BM_StackedLineRaster(benchmark::State& state) {
  make_stackedline_inputs();
  const std::string list = series_list();
  for (auto _ : state) graph_render_stackedline("P", list.c_str(), "I", nullptr, nullptr, kStackedLineImage);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}
BENCHMARK(BM_StackedLineRaster)->Unit(benchmark::kMillisecond);

void BM_StackedLineSvgHash(benchmark::State& state) {
  make_stackedline_inputs();
  const std::string list = series_list();
  for (auto _ : state) graph_render_stackedline("G", list.c_str(), "I", nullptr, nullptr, kStackedLineSvg);
}
BENCHMARK(BM_StackedLineSvgHash)->Unit(benchmark::kMillisecond);

// rsvg-convert rendering our SVG form (process start included; its fixed cost is
// BM_Peer_RsvgEmpty).
void run_rsvg(benchmark::State& state, const std::string& svg_file) {
  const std::string command = "/usr/bin/rsvg-convert " + svg_file + " -o " + kDir + "/out.png";
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Peer_RsvgStackedLine(benchmark::State& state) {
  make_stackedline_inputs();
  graph_render_stackedline("G", series_list().c_str(), "I", nullptr, nullptr, kStackedLineSvg);
  std::system(("mkdir -p " + kDir).c_str());
  std::ofstream out(kDir + "/stackedline.svg");
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"1200\">\n";
  for (int n = 0;; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "%012d", n);
    if (hash_get_key("G", key)[0] == '\0') break;
    out << hash_get_text("G", key) << "\n";
  }
  out << "</svg>\n";
  out.close();
  run_rsvg(state, kDir + "/stackedline.svg");
}
BENCHMARK(BM_Peer_RsvgStackedLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Peer_RsvgEmpty(benchmark::State& state) {
  std::system(("mkdir -p " + kDir).c_str());
  std::ofstream(kDir + "/empty.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"1200\"/>\n";
  run_rsvg(state, kDir + "/empty.svg");
}
BENCHMARK(BM_Peer_RsvgEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_HistogramBins1e7(benchmark::State& state) {
  make_histogram_values();
  for (auto _ : state) {
    HistogramBins b{};
    graph_histogram_bins("hv", "H", &b);
    benchmark::DoNotOptimize(b.counts[0]);
    graph_free_histogram(&b);
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_HistogramBins1e7)->Unit(benchmark::kMillisecond);

// numpy.histogram timed in its own process with the same range ours found.
void BM_Peer_NumpyHistogram(benchmark::State& state) {
  make_histogram_values();
  HistogramBins b{};
  graph_histogram_bins("hv", "H", &b);
  char script[640];
  std::snprintf(script, sizeof script,
                "import numpy, time\n"
                "v = numpy.fromfile('%s/values.f64', dtype=numpy.float64)\n"
                "t = time.perf_counter(); c, _ = numpy.histogram(v, bins=%d, range=(%.17g, %.17g)); "
                "t = time.perf_counter() - t\n"
                "print(t, int(c.sum()))\n",
                kDir.c_str(), b.bin_count, b.lower, b.upper);
  graph_free_histogram(&b);
  std::ofstream(kDir + "/peer.py") << script;
  const std::string command = "/usr/bin/python3 " + kDir + "/peer.py";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    long long total = 0;
    if (p == nullptr || std::fscanf(p, "%lf %lld", &seconds, &total) != 2) {
      if (p != nullptr) pclose(p);
      state.SkipWithError("numpy peer failed");
      return;
    }
    pclose(p);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Peer_NumpyHistogram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
