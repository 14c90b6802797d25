// PRINTBIN of a 64 MiB byte array and PRINT of a 10^6-element array into a pipe, against
// python3 writing the same bytes (sys.stdout.buffer.write) and the same line
// (print(','.join(...))). Both sides write into a pipe drained by `cat > /dev/null`; the
// python3 peers time their own writing and leave the figure in a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/io/print_values.h"
#include "runtime/io/printbin.h"

namespace {

constexpr int64_t kBytes = 64LL << 20;
constexpr int32_t kElements = 1000000;
constexpr const char* kPeerTime = "/tmp/orv_print_bench.time";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ensure_frame() {
  if (!frame_global()) frame_set_current(frame_new(nullptr));
}

// Runs body with standard output sent into a pipe that `cat` drains; the body's seconds.
template <class F>
double into_pipe(F&& body) {
  std::fflush(stdout);
  FILE* sink = popen("cat > /dev/null", "w");
  if (!sink) return 0;
  const int saved = dup(1);
  dup2(fileno(sink), 1);
  auto t0 = std::chrono::steady_clock::now();
  body();
  std::fflush(stdout);
  const double seconds = seconds_since(t0);
  dup2(saved, 1);
  close(saved);
  pclose(sink);
  return seconds;
}

void BM_PrintbinByteArray64MiB(benchmark::State& state) {
  ensure_frame();
  ArrayDesc* a = cmd_dim("b", static_cast<double>(kBytes - 1));
  array_visit_slots_mut(a, ElemKind::kU8, [&](auto span) {
    for (int64_t i = 0; i < kBytes; ++i) slot_set_number(span.slots[i], static_cast<double>(i & 255));
  });
  for (auto _ : state) state.SetIterationTime(into_pipe([] { printbin_array("b"); }));
}

void BM_PrintArrayMillion(benchmark::State& state) {
  ensure_frame();
  cmd_dim("a", kElements - 1);
  for (int32_t i = 0; i < kElements; ++i) array_set_number_at("a", i, i);
  for (auto _ : state) state.SetIterationTime(into_pipe([] { print_array("a"); }));
}

void python_peer(benchmark::State& state, const std::string& body) {
  const std::string command = "python3 -c 'import sys, time\n" + body + "\nopen(\"" + kPeerTime +
                              "\", \"w\").write(str(time.perf_counter() - t))' | cat > /dev/null";
  for (auto _ : state) {
    double seconds = 0;
    FILE* f = nullptr;
    if (std::system(command.c_str()) != 0 || !(f = std::fopen(kPeerTime, "r")) || std::fscanf(f, "%lf", &seconds) != 1)
      state.SkipWithError("python3 peer failed");
    if (f) std::fclose(f);
    state.SetIterationTime(seconds);
  }
}

void BM_PeerPythonBytes(benchmark::State& state) {
  python_peer(state, "b = bytes(range(256)) * 262144\nt = time.perf_counter()\nsys.stdout.buffer.write(b)\n"
                     "sys.stdout.flush()");
}

void BM_PeerPythonJoin(benchmark::State& state) {
  python_peer(state, "v = list(range(1000000))\nt = time.perf_counter()\nprint(\",\".join(map(str, v)), end=\"\")\n"
                     "sys.stdout.flush()");
}

}  // namespace

BENCHMARK(BM_PrintbinByteArray64MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonBytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintArrayMillion)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonJoin)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
