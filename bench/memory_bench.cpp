// mem_alloc/mem_free pairs per second against plain malloc/free, for small and medium
// blocks, and a std::vector through the tracked adapter against std::allocator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runtime/core/memory.h"

namespace {

void BM_TrackedPair(benchmark::State& state) {
  mem_init_limit();
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = mem_alloc(n);
    benchmark::DoNotOptimize(p);
    mem_free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackedPair)->Arg(16)->Arg(256)->Arg(65536);

void BM_MallocPair(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(n);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocPair)->Arg(16)->Arg(256)->Arg(65536);

void BM_TrackedVectorPush(benchmark::State& state) {
  mem_init_limit();
  for (auto _ : state) {
    rt::vector<int> v;
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TrackedVectorPush);

void BM_StdVectorPush(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < 1000; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StdVectorPush);

}  // namespace

BENCHMARK_MAIN();
