// Line reads and PRINT$ against python3 in the same run: 100 MiB of short lines read with
// input_read_unit from a file and from a pipe (peer: python3 iterating sys.stdin.buffer over
// the same bytes), and PRINT$ of a 10^6-element array (peer: python3's ','.join of the same
// numbers, each turned into its "%.15g" text inside the timed loop as PRINT$ does). The python3 peers time their own loop (interpreter start-up left
// out) and report it; every case is one manual-time iteration.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/temps.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/print_text.h"

namespace {

constexpr const char* kLinesFile = "/tmp/orv_input_bench_lines.txt";
constexpr int64_t kLinesBytes = 100LL << 20;

void make_lines_file() {
  static bool made = false;
  if (made) return;
  FILE* f = std::fopen(kLinesFile, "wb");
  int64_t written = 0;
  for (int64_t i = 0; written < kLinesBytes; ++i) {
    written += std::fprintf(f, "line %lld,%lld\n", static_cast<long long>(i), static_cast<long long>(i * 7 % 1000));
  }
  std::fclose(f);
  made = true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int64_t read_lines(FILE* f) {
  int64_t lines = 0;
  for (;;) {
    int32_t status = 0;
    char* t = input_read_unit(f, 1, &status);
    if (!t) break;
    mem_free(t);
    ++lines;
  }
  return lines;
}

void BM_LinesFromFile(benchmark::State& state) {
  make_lines_file();
  for (auto _ : state) {
    FILE* f = std::fopen(kLinesFile, "rb");
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read_lines(f));
    state.SetIterationTime(seconds_since(t0));
    std::fclose(f);
  }
}

void BM_LinesFromPipe(benchmark::State& state) {
  make_lines_file();
  for (auto _ : state) {
    FILE* f = popen((std::string("cat ") + kLinesFile).c_str(), "r");
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read_lines(f));
    state.SetIterationTime(seconds_since(t0));
    pclose(f);
  }
}

// Runs a python3 peer that prints its own loop time in seconds.
void python_peer(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 peer failed");
    if (p) pclose(p);
    state.SetIterationTime(seconds);
  }
}

const char* kPythonLines =
    "import sys,time\nt=time.perf_counter()\nn=0\nfor line in sys.stdin.buffer: n+=1\n"
    "print(time.perf_counter()-t)";

void BM_PeerPythonLinesFromFile(benchmark::State& state) {
  make_lines_file();
  python_peer(state, std::string("python3 -c '") + kPythonLines + "' < " + kLinesFile);
}

void BM_PeerPythonLinesFromPipe(benchmark::State& state) {
  make_lines_file();
  python_peer(state, std::string("cat ") + kLinesFile + " | python3 -c '" + kPythonLines + "'");
}

void BM_PrintArray(benchmark::State& state) {
  if (!frame_global()) frame_set_current(frame_new(nullptr));
  cmd_dim("a", 999999);
  for (int i = 0; i < 1000000; ++i) array_set_number_at("a", i, i * 0.5);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(text_print_array("a"));
    state.SetIterationTime(seconds_since(t0));
    temp_free_all();
  }
}

void BM_PeerPythonJoin(benchmark::State& state) {
  python_peer(state,
              "python3 -c 'import time\nv=[i*0.5 for i in range(1000000)]\n"
              "t=time.perf_counter()\ns=\",\".join([\"%.15g\" % x for x in v])\nprint(time.perf_counter()-t)'");
}

}  // namespace

BENCHMARK(BM_LinesFromFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonLinesFromFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesFromPipe)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonLinesFromPipe)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintArray)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonJoin)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
