// READBIN and READDATA against python3 in the same run: READBIN of a 64 MiB file into a
// growing array (peer: list(open(f,'rb').read())), READDATA of a 10^6-line CSV file into five
// numbers per line (peer: float() of every field of line.split(b',')), and the cost of one
// READDATA statement into one element of a 10^6-element array through the target service
// (the array is copied once per statement). The python3 peers time their own loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/io/read_binary.h"
#include "runtime/io/read_forms.h"

namespace {

constexpr const char* kBinFile = "/tmp/orv_read_bench.bin";
constexpr const char* kCsvFile = "/tmp/orv_read_bench.csv";
constexpr int32_t kCsvLines = 1000000;

void make_files() {
  static bool made = false;
  if (made) return;
  FILE* f = std::fopen(kBinFile, "wb");
  uint32_t x = 12345;
  for (int64_t i = 0; i < (64LL << 20); ++i) {
    x = x * 1103515245u + 12345u;
    std::fputc(static_cast<int>(x >> 24), f);
  }
  std::fclose(f);
  f = std::fopen(kCsvFile, "wb");
  for (int32_t i = 0; i < kCsvLines; ++i) std::fprintf(f, "%d,%d.5,%d,-%d,%de3\n", i, i % 977, i * 3, i % 13, i % 7);
  std::fclose(f);
  made = true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ensure_frame() {
  if (!frame_global()) frame_set_current(frame_new(nullptr));
}

void BM_ReadBin64MiB(benchmark::State& state) {
  make_files();
  ensure_frame();
  for (auto _ : state) {
    FILE* f = std::fopen(kBinFile, "rb");
    cmd_dim("b", -1);
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readbin_array_stream("b", f));
    state.SetIterationTime(seconds_since(t0));
    std::fclose(f);
  }
}

void BM_ReadDataCsv(benchmark::State& state) {
  make_files();
  ensure_frame();
  double out[5];
  for (auto _ : state) {
    FILE* f = std::fopen(kCsvFile, "rb");
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kCsvLines; ++i) readdata_numbers_stream(out, 5, f);
    state.SetIterationTime(seconds_since(t0));
    std::fclose(f);
  }
}

void BM_ReadDataOneElementOfMillion(benchmark::State& state) {
  ensure_frame();
  cmd_dim("big", 999999);
  for (auto _ : state) {
    ReadDataTargetBlock* block = readdata_targets_new();
    readdata_target_set(block, 0, kTargetNumberElem, "big", 500000, nullptr);
    readdata_target_assign(block, 0, "7");
    readdata_targets_commit(block, 1);
  }
}

void python_peer(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 peer failed");
    if (p) pclose(p);
    state.SetIterationTime(seconds);
  }
}

void BM_PeerPythonBytes(benchmark::State& state) {
  make_files();
  python_peer(state, std::string("python3 -c 'import time\nt=time.perf_counter()\nb=list(open(\"") + kBinFile +
                         "\",\"rb\").read())\nprint(time.perf_counter()-t)'");
}

void BM_PeerPythonCsv(benchmark::State& state) {
  make_files();
  python_peer(state, std::string("python3 -c 'import time\nt=time.perf_counter()\nfor line in open(\"") + kCsvFile +
                         "\",\"rb\"):\n  v=[float(x) for x in line.split(b\",\")[:5]]\nprint(time.perf_counter()-t)'");
}

}  // namespace

BENCHMARK(BM_ReadBin64MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonBytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDataCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDataOneElementOfMillion)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
