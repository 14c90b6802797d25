// Variables, arrays, hashes and FOR/NEXT as the compiled program calls them, each against
// the plain C++ equivalent in the same run: a local double, a std::vector<double>, a
// std::unordered_map<std::string, double> and a counted for loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"

namespace {

// Needs to run before any named variable, array or hash is touched. Later calls find the current
// frame and do nothing, so the extra variables are set once per process.
void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    // A few other variables so lookups scan a realistic list.
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const char* n : names) var_set_number(n, 1);
  }
}

// Keys come in a scattered but repeatable order: i = 0, 1, 2 give key0, key54435579, key8871151.
// The modulus is prime and larger than n here, so no two keys are equal; a repeat would turn an
// insert into an overwrite.
std::vector<std::string> make_keys(size_t n) {
  std::vector<std::string> keys(n);
  char buf[32];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "key%zu", i * 2654435761u % 100000007u);
    keys[i] = buf;
  }
  return keys;
}

void BM_ScalarReadWrite(benchmark::State& state) {
  ensure_frame();
  var_set_number("x", 0);
  for (auto _ : state) var_set_number("x", var_get_number("x") + 1);
  benchmark::DoNotOptimize(var_get_number("x"));
}
void BM_PeerScalarReadWrite(benchmark::State& state) {
  double x = 0;
  for (auto _ : state) {
    x = x + 1;
    // Forces each sum to be produced; without it the compiler could fold the whole loop into one
    // addition.
    benchmark::DoNotOptimize(x);
  }
}

void BM_ElementReadWrite(benchmark::State& state) {
  ensure_frame();
  // 1023 is the last index, not the size, which matches the 1024 elements of the peer's vector.
  cmd_dim("arr", 1023);
  double i = 0;
  for (auto _ : state) {
    array_set_number_at("arr", i, array_get_number_at("arr", i) + 1);
    // Wraps after 1023, so the index stays inside the array however many iterations run.
    i = i >= 1023 ? 0 : i + 1;
  }
}
void BM_PeerElementReadWrite(benchmark::State& state) {
  std::vector<double> arr(1024);
  size_t i = 0;
  for (auto _ : state) {
    arr[i] = arr[i] + 1;
    benchmark::DoNotOptimize(arr[i]);
    i = i >= 1023 ? 0 : i + 1;
  }
}

constexpr size_t kHashKeys = 1000000;

void BM_HashSetGet1e6(benchmark::State& state) {
  ensure_frame();
  // Static, so the million strings are built once and before the timed loop starts.
  static const std::vector<std::string> keys = make_keys(kHashKeys);
  for (auto _ : state) {
    // Emptying the table is part of the timing, and it makes the sets below insert new keys in
    // each iteration. The peer pays likewise by building and destroying its map inside the loop.
    hash_clear_by_name("big");
    for (size_t i = 0; i < kHashKeys; ++i) hash_set_number("big", keys[i].c_str(), static_cast<double>(i));
    double sum = 0;
    for (size_t i = 0; i < kHashKeys; ++i) sum += hash_get_number("big", keys[i].c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHashKeys * 2));
}
void BM_PeerHashSetGet1e6(benchmark::State& state) {
  static const std::vector<std::string> keys = make_keys(kHashKeys);
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    for (size_t i = 0; i < kHashKeys; ++i) map[keys[i]] = static_cast<double>(i);
    double sum = 0;
    // The result of find needs no check against end(), since the loop above inserted every key.
    for (size_t i = 0; i < kHashKeys; ++i) sum += map.find(keys[i])->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHashKeys * 2));
}

void BM_ForNextIteration(benchmark::State& state) {
  ensure_frame();
  for (auto _ : state) {
    var_set_number("i", for_check_start(1));
    // The limit lies far beyond the 1000 steps taken, which bring i from 1 to 1001, so the loop
    // does not reach its end while timed.
    loop_for_init("i", 1e9, 1);
    loop_push(1, 2);
    for (int k = 0; k < 1000; ++k) loop_next("i");
    loop_pop();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}
void BM_PeerForIteration(benchmark::State& state) {
  for (auto _ : state) {
    for (double i = 1; i <= 1000; i += 1) benchmark::DoNotOptimize(i);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}

}  // namespace

BENCHMARK(BM_ScalarReadWrite);
BENCHMARK(BM_PeerScalarReadWrite);
BENCHMARK(BM_ElementReadWrite);
BENCHMARK(BM_PeerElementReadWrite);
BENCHMARK(BM_HashSetGet1e6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerHashSetGet1e6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ForNextIteration);
BENCHMARK(BM_PeerForIteration);

BENCHMARK_MAIN();
