// Pixel and list hot paths against plain peers in the same run:
//   PSET+PGET over a 1000x1000 picture by name  vs  a std::vector<double> RGBA loop;
//   100k single-item in-place PUSHes (must stay linear: compare 25k/50k/100k);
//   CRC-32 of 64 MiB                              vs  zlib's crc32 (loaded at run time, so
//   the bench needs no extra link flags; skipped when libz.so.1 is absent).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/checksums.h"
#include "runtime/numeric/itemlists.h"

namespace {

constexpr int kSide = 1000;
// 2^26 = 67,108,864 bytes, which fits the 32-bit length that zlib's crc32 takes in one call.
constexpr size_t kCrcBytes = size_t{64} << 20;

// The library may call a benchmark function several times while it settles the iteration count, so
// a frame is made only when there is none.
void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

void BM_PsetPgetByName(benchmark::State& state) {
  ensure_frame();
  cmd_screen("canvas", kSide, kSide, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // The mask keeps the channel within 0 to 255: x = 300 writes 44.
        cmd_pset("canvas", x, y, 1, x & 255, 1, y & 255, 1, 7, 1, 255, 0);
        cmd_pget("canvas", x, y, "R", "G", "B", "A");
        sum += var_get_number("R");
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PsetPgetByName)->Unit(benchmark::kMillisecond);

void BM_PsetPgetVectorPeer(benchmark::State& state) {
  // The cast comes first so that the whole product is computed in size_t.
  std::vector<double> px(static_cast<size_t>(kSide) * kSide * 4, 0.0);
  for (auto _ : state) {
    double sum = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Four doubles per pixel, row after row: x = 3, y = 2 starts at (2 * 1000 + 3) * 4 = 8012.
        size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
        px[i] = x & 255;
        px[i + 1] = y & 255;
        px[i + 2] = 7;
        px[i + 3] = 255;
        // Makes the stores visible to the outside, so the compiler has to read px[i] back instead
        // of reusing x & 255.
        benchmark::DoNotOptimize(px.data());
        sum += px[i];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PsetPgetVectorPeer)->Unit(benchmark::kMillisecond);

void BM_PushSingleItems(benchmark::State& state) {
  ensure_frame();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    // An upper index of -1 asks for no elements; it is repeated in each iteration so that the n
    // pushes start from an empty list again.
    cmd_dim("data", -1);
    for (int64_t i = 0; i < n; ++i) {
      const double v = static_cast<double>(i & 255);
      cmd_array_push("data", "data", 1, nullptr, nullptr, &v);
    }
    benchmark::DoNotOptimize(array_find("data")->upper_index);
  }
  // With linear pushes the items per second stay about level over the three sizes; if each push
  // copied the list, they would roughly halve from 50,000 to 100,000.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PushSingleItems)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The buffer is filled once, on first use, and shared by both CRC benchmarks, so they read the
// same bytes and repeated calls do not pay for it again.
std::vector<unsigned char>& crc_data() {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kCrcBytes);
    uint32_t x = 12345;
    for (auto& b : d) {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same bytes in every
      // run; the first is 211. The top byte is taken because the low bits of such a generator
      // repeat after short periods.
      x = x * 1103515245u + 12345u;
      b = static_cast<unsigned char>(x >> 24);
    }
    return d;
  }();
  return data;
}

void BM_Crc32_64MiB(benchmark::State& state) {
  auto& d = crc_data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32_update(0, d.data(), d.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_64MiB)->Unit(benchmark::kMillisecond);

using ZlibCrc = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);

void BM_Crc32_64MiB_ZlibPeer(benchmark::State& state) {
  void* lib = dlopen("libz.so.1", RTLD_NOW);
  ZlibCrc fn = lib ? reinterpret_cast<ZlibCrc>(dlsym(lib, "crc32")) : nullptr;
  if (!fn) {
    state.SkipWithError("libz.so.1 not available");
    return;
  }
  auto& d = crc_data();
  // Both sums must agree before anything is timed, since a speed comparison means nothing if the
  // two compute different checksums. The check also reads the whole buffer once ahead of the loop.
  if (fn(0, d.data(), static_cast<unsigned int>(d.size())) != crc32_update(0, d.data(), d.size())) {
    state.SkipWithError("zlib and the runtime disagree");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fn(0, d.data(), static_cast<unsigned int>(d.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_64MiB_ZlibPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
