// Array numerics against numpy in the same run: the FFT of a 2048 x 2048 RGB picture (peer:
// numpy.fft.fft2 on the same three planes), SORT of 10 million numbers (numpy.sort), SIN in
// the array form over 16 million elements (numpy.sin), MEDIAN of 10 million (numpy.median),
// and UNIQUE of 100,000 elements (peer: Python's dict.fromkeys, which also keeps first
// occurrences). The peers' times are taken inside the interpreter, after the data is loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/temps.h"
#include "runtime/imageproc/image_fft.h"
#include "runtime/numeric/elementwise.h"
#include "runtime/numeric/reorder.h"
#include "runtime/numeric/sorting.h"
#include "runtime/numeric/statistics.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The numpy statement of the FFT peer spells out 2048 in its reshape and must be changed with
// this.
constexpr int32_t kSide = 2048;
constexpr int64_t kSortCount = 10'000'000;
constexpr int64_t kSinCount = 16'000'000;
constexpr int64_t kUniqueCount = 100'000;

// Every array maker comes through here, so whichever benchmark runs first creates the frame and
// the others reuse it.
void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

// Fills array name with the numbers and writes them as raw doubles to path for the peer.
void make_array(const char* name, const std::vector<double>& values, const std::string& path) {
  ensure_frame();
  // The argument is the highest index, not the count: 10,000,000 values ask for 9,999,999.
  ArrayDesc* a = cmd_dim(name, static_cast<double>(values.size()) - 1);
  array_write_numbers(a, 0, static_cast<int64_t>(values.size()), values.data());
  // Marks all the elements as in use.
  a->used_count = static_cast<int32_t>(values.size());
  // The stream is a temporary that is flushed and closed at the end of this statement, so the file
  // is complete before a peer opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// The same seed gives the same numbers on every run, so results can be compared between runs.
std::vector<double> random_values(int64_t n, uint64_t seed, double lo, double hi) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(static_cast<size_t>(n));
  for (double& x : v) x = d(rng);
  return v;
}

void make_picture() {
  // A static initialiser runs once, on the first call, so our benchmark and its peer share the
  // data whichever is run first or alone.
  static bool done = [] {
    std::mt19937_64 rng(2048);
    // Four numbers a pixel, interleaved: 4 x 2048 x 2048 = 16,777,216 in all. The peer's reshape
    // relies on this layout.
    std::vector<double> v(size_t{4} * kSide * kSide);
    for (double& x : v) x = static_cast<double>(rng() % 256);
    make_array("img", v, "/tmp/orv_numbers_img.bin");
    // make_array gives a flat array; the width, height and top value set here describe it as a
    // picture, and must be set before image_fft uses it.
    ArrayDesc* a = array_find("img");
    a->width = kSide;
    a->height = kSide;
    a->image.valueMax = 255;
    return true;
  }();
  (void)done;
}

void make_sort_data() {
  static bool done = [] {
    // Serves both the sort and the median benchmarks with their peers.
    make_array("sortsrc", random_values(kSortCount, 10, -1e9, 1e9), "/tmp/orv_numbers_sort.bin");
    return true;
  }();
  (void)done;
}

void make_sin_data() {
  static bool done = [] {
    make_array("sinsrc", random_values(kSinCount, 16, -100, 100), "/tmp/orv_numbers_sin.bin");
    return true;
  }();
  (void)done;
}

void make_unique_data() {
  static bool done = [] {
    std::vector<double> v = random_values(kUniqueCount, 100, 0, 50000);
    // Truncation leaves whole numbers from 0 to 49,999. 100,000 draws from 50,000 values hit about
    // 50,000 x (1 - e^-2) = 43,200 of them.
    for (double& x : v) x = static_cast<double>(static_cast<int64_t>(x));  // about 43,000 distinct
    make_array("uniqsrc", v, "/tmp/orv_numbers_unique.bin");
    return true;
  }();
  (void)done;
}

// Times f alone with its own clock. Freeing the temporaries comes after the time has been recorded
// and is left out. Benchmarks using it must be registered with UseManualTime, or the recorded time
// is ignored.
template <class F>
void timed(benchmark::State& state, F&& f) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    f();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    temp_free_all();
  }
}

// Loads the raw doubles of path as x, then times statement in the interpreter.
void run_numpy_peer(benchmark::State& state, const std::string& path, const std::string& statement) {
  // The peers share this one script name; it is rewritten before each benchmark's loop, so two
  // runs of this program at once would overwrite each other's script.
  const std::string script = "/tmp/orv_numbers_peer.py";
  std::ofstream(script) << "import numpy as np, time\n"
                        << "x = np.fromfile('" << path << "', dtype=np.float64)\n"
                        << "s = time.perf_counter()\n"
                        << "r = " << statement << "\n"
                        << "print(time.perf_counter() - s)\n";
  for (auto _ : state) {
    // Every iteration starts a new interpreter and loads the data again, but only the seconds that
    // the script prints are recorded.
    FILE* pipe = popen((std::string(kPython) + " " + script).c_str(), "r");
    double seconds = 0;
    // If Python or numpy is missing nothing is printed, no number is read, and the benchmark is
    // skipped with an error. The pipe is closed on this path too.
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("numpy peer failed");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
}

void BM_Fft2048Rgb(benchmark::State& state) {
  make_picture();
  timed(state, [] { image_fft("spectrum", "img"); });
}
void BM_PeerNumpyFft2048Rgb(benchmark::State& state) {
  make_picture();
  // The flat numbers become rows x columns x 4; the fourth channel is cut off and the channels
  // moved to the front, which yields three 2048 x 2048 planes to transform one by one.
  run_numpy_peer(state, "/tmp/orv_numbers_img.bin",
                 "[np.fft.fft2(p) for p in x.reshape(2048, 2048, 4)[:, :, :3].transpose(2, 0, 1)]");
}

void BM_Sort10M(benchmark::State& state) {
  make_sort_data();
  // The result goes to another name, "sorted", because "sortsrc" is the input of each further
  // iteration and of the median.
  timed(state, [] { cmd_array_sort_to_array("sorted", "sortsrc", "ASC"); });
}
void BM_PeerNumpySort10M(benchmark::State& state) {
  make_sort_data();
  run_numpy_peer(state, "/tmp/orv_numbers_sort.bin", "np.sort(x)");
}

void BM_SinArray16M(benchmark::State& state) {
  make_sin_data();
  timed(state, [] { cmd_sin_to_array("sines", "sinsrc"); });
}
void BM_PeerNumpySin16M(benchmark::State& state) {
  make_sin_data();
  run_numpy_peer(state, "/tmp/orv_numbers_sin.bin", "np.sin(x)");
}

void BM_Median10M(benchmark::State& state) {
  make_sort_data();
  // The median is returned as a value that nothing else reads, so it has to be marked as used.
  timed(state, [] { benchmark::DoNotOptimize(array_aggregate("MEDIAN", "sortsrc")); });
}
void BM_PeerNumpyMedian10M(benchmark::State& state) {
  make_sort_data();
  run_numpy_peer(state, "/tmp/orv_numbers_sort.bin", "np.median(x)");
}

void BM_Unique100k(benchmark::State& state) {
  make_unique_data();
  timed(state, [] { cmd_array_unique_to_array("distinct", "uniqsrc"); });
}
void BM_PeerPythonUnique100k(benchmark::State& state) {
  make_unique_data();
  // tolist() is part of the timed statement, so the peer's time includes turning the numpy array
  // into Python numbers.
  run_numpy_peer(state, "/tmp/orv_numbers_unique.bin", "list(dict.fromkeys(x.tolist()))");
}

}  // namespace

// UseManualTime belongs to every registration here, since both timed() and run_numpy_peer() report
// their own seconds.
BENCHMARK(BM_Fft2048Rgb)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNumpyFft2048Rgb)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNumpySort10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinArray16M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNumpySin16M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNumpyMedian10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unique100k)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonUnique100k)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
