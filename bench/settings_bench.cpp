// Cost of the interrupt poll before every statement and of the guarded I/O wrappers,
// each beside its unguarded peer (a plain atomic load, plain stdio calls).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "runtime/core/interrupts.h"
#include "runtime/core/options.h"
#include "runtime/core/watchdog.h"

namespace {

std::atomic<int32_t> g_peer_flag{0};

void BM_PollInterrupt(benchmark::State& state) {
  for (auto _ : state) rt_poll_interrupt();
}
BENCHMARK(BM_PollInterrupt);

void BM_PeerAtomicLoad(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_peer_flag.load(std::memory_order_relaxed));
}
BENCHMARK(BM_PeerAtomicLoad);

// 64-byte writes to /dev/null: the write itself is cheap, so the guard's cost shows.
void write_loop(benchmark::State& state, bool guarded, int iotimeout) {
  cmd_option_iotimeout(iotimeout);
  FILE* f = std::fopen("/dev/null", "wb");
  char block[64] = {};
  for (auto _ : state) {
    size_t n = guarded ? iowatch_fwrite(block, 1, sizeof block, f, "PRINT", "/dev/null")
                       : std::fwrite(block, 1, sizeof block, f);
    benchmark::DoNotOptimize(n);
  }
  std::fclose(f);
  iowatch_stop_at_exit();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64);
}
void BM_GuardedFwrite64(benchmark::State& state) { write_loop(state, true, 30); }
void BM_GuardedFwrite64Off(benchmark::State& state) { write_loop(state, true, 0); }
void BM_PeerFwrite64(benchmark::State& state) { write_loop(state, false, 30); }
BENCHMARK(BM_GuardedFwrite64);
BENCHMARK(BM_GuardedFwrite64Off);
BENCHMARK(BM_PeerFwrite64);

// Byte reads from a 1 MiB temporary file: most bytes come from the stream buffer.
void read_loop(benchmark::State& state, bool guarded) {
  cmd_option_iotimeout(30);
  FILE* f = std::tmpfile();
  std::vector<char> data(1 << 20, 'a');
  std::fwrite(data.data(), 1, data.size(), f);
  for (auto _ : state) {
    std::rewind(f);
    int64_t sum = 0;
    int c;
    while ((c = guarded ? iowatch_fgetc(f, "READ", "tmp") : std::fgetc(f)) != EOF) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  std::fclose(f);
  iowatch_stop_at_exit();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
void BM_GuardedFgetc(benchmark::State& state) { read_loop(state, true); }
void BM_PeerFgetc(benchmark::State& state) { read_loop(state, false); }
BENCHMARK(BM_GuardedFgetc);
BENCHMARK(BM_PeerFgetc);

}  // namespace

BENCHMARK_MAIN();
