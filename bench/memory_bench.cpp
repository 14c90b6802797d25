// mem_alloc/mem_free pairs per second against plain malloc/free, for small and medium
// blocks, one at a time and with many blocks alive at once (released in shuffled order),
// and a std::vector through the tracked adapter against std::allocator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "runtime/core/memory.h"

namespace {

// Takes and releases one block at a time, so at most one block of this loop is alive. The limit is
// set up before the loop to stay out of the timing.
void BM_TrackedPair(benchmark::State& state) {
  mem_init_limit();
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = mem_alloc(n);
    benchmark::DoNotOptimize(p);
    mem_free(p);
  }
  // One item is one alloc and free pair, so the reported rate is pairs per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackedPair)->Arg(16)->Arg(256)->Arg(65536);

void BM_MallocPair(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(n);
    // Compilers may remove a malloc and free pair whose block is never used; making the pointer
    // visible here prevents that.
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocPair)->Arg(16)->Arg(256)->Arg(65536);

// The order in which the many-live cases release their blocks: fixed, shuffled.
std::vector<size_t> release_order(size_t count) {
  // Holds each index from 0 to count - 1 exactly once, so every block is freed once and none is
  // missed. The constant seed gives the tracked and the plain case the same order.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), std::mt19937_64(20261214));
  return order;
}

// Shared by both many-live cases, so that they compare equal sizes. With a million blocks the
// payload is 32 MB.
constexpr size_t kLiveBlockBytes = 32;

void BM_TrackedManyLive(benchmark::State& state) {
  mem_init_limit();
  size_t count = static_cast<size_t>(state.range(0));
  // The order and the pointer table are built before the loop and are not timed.
  std::vector<size_t> order = release_order(count);
  std::vector<void*> blocks(count);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) blocks[i] = mem_alloc(kLiveBlockBytes);
    for (size_t i : order) mem_free(blocks[i]);
  }
  // Each iteration makes count pairs, so the rate is comparable with the single-pair benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_TrackedManyLive)->Arg(1000)->Arg(1000000);

void BM_MallocManyLive(benchmark::State& state) {
  size_t count = static_cast<size_t>(state.range(0));
  std::vector<size_t> order = release_order(count);
  std::vector<void*> blocks(count);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) blocks[i] = std::malloc(kLiveBlockBytes);
    // Makes the stored pointers count as used before the blocks are released.
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i : order) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_MallocManyLive)->Arg(1000)->Arg(1000000);

void BM_TrackedVectorPush(benchmark::State& state) {
  mem_init_limit();
  for (auto _ : state) {
    // A new vector with no reserve on each iteration, so the 1,000 pushes include the
    // reallocations as it grows, and its release falls inside the timing.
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
  // An item here is one push_back, not one allocation.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StdVectorPush);

}  // namespace

BENCHMARK_MAIN();
