// Text hot paths against plain C++ peers in the same run: grapheme counting (peer: a
// code-point counter), number to shortest text (peer: std::to_chars shortest round trip),
// normalised comparison (peer: strcmp) and statement temporaries (peer: malloc/free).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/number_text.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"

namespace {

// Measures four text runtime operations, each beside a plain C++ peer that gets equal input, so
// the two rows of a pair can be compared directly. The text builders are passed to the counting
// benchmarks as function pointers, and the number benchmarks draw from one seeded generator.
// Inputs are built before the timed loops, and results go through DoNotOptimize so that the
// compiler cannot drop the work.
std::string ascii_text() { return std::string(1 << 16, 'a'); }

// Whole 21-byte units are appended until 64 KiB is reached, so no UTF-8 sequence is cut: 3,121
// units give 65,541 bytes. The literal is split before "e" and "abc " because a hex escape would
// otherwise take those letters as further digits.
std::string mixed_text() {
  // Kana, a mark, a flag pair and ASCII, repeated to 64 KiB.
  const std::string unit = "\xE3\x81\x8B\xE3\x81\x8C" "e\xCC\x81" "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "abc ";
  std::string text;
  while (text.size() < (1 << 16)) text += unit;
  return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), stopping at the first NUL.
// One unit of the mixed text has 21 bytes and counts as 10.
int64_t count_code_points(const char* text) {
  int64_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) n += (*p & 0xC0) != 0x80;
  return n;
}

void BM_GraphemeCount(benchmark::State& state, std::string (*make)()) {
  std::string text = make();
  for (auto _ : state) benchmark::DoNotOptimize(text_grapheme_count(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
void BM_PeerCodePointCount(benchmark::State& state, std::string (*make)()) {
  std::string text = make();
  for (auto _ : state) benchmark::DoNotOptimize(count_code_points(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_GraphemeCount, ascii, ascii_text);
BENCHMARK_CAPTURE(BM_PeerCodePointCount, ascii, ascii_text);
BENCHMARK_CAPTURE(BM_GraphemeCount, mixed, mixed_text);
BENCHMARK_CAPTURE(BM_PeerCodePointCount, mixed, mixed_text);

// The fixed seed gives both number benchmarks the same 1,024 values. Odd places hold hundredths
// from 0 to 999.99, even places long fractions within a million of zero.
std::vector<double> sample_numbers() {
  std::mt19937_64 rng(7);
  std::vector<double> values;
  for (int i = 0; i < 1024; ++i) {
    values.push_back(i % 2 ? static_cast<double>(rng() % 100000) / 100.0
                           : std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
  }
  return values;
}

void BM_NumberShortest(benchmark::State& state) {
  std::vector<double> values = sample_numbers();
  char buf[kNumberTextBytes];
  size_t i = 0;
  for (auto _ : state) {
    // The mask works as a wrap only because the count is a power of two: after index 1023 comes 0.
    format_number_shortest(buf, sizeof buf, values[i++ & 1023]);
    benchmark::DoNotOptimize(buf);
  }
}
void BM_PeerToCharsShortest(benchmark::State& state) {
  std::vector<double> values = sample_numbers();
  char buf[kNumberTextBytes];
  size_t i = 0;
  for (auto _ : state) {
    // std::to_chars writes no terminator, so one byte is held back for the zero stored at r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, values[i++ & 1023]);
    *r.ptr = 0;
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_NumberShortest);
BENCHMARK(BM_PeerToCharsShortest);

void BM_CompareNormalized(benchmark::State& state) {
  // Two equal strings in separate buffers: no early difference can end the comparison.
  std::string a = mixed_text(), b = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(text_compare_normalized(a.c_str(), b.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
void BM_PeerStrcmp(benchmark::State& state) {
  std::string a = mixed_text(), b = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(std::strcmp(a.c_str(), b.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_CompareNormalized);
BENCHMARK(BM_PeerStrcmp);

// One statement's worth: ten small temporaries, then the sweep.
void BM_TempStatement(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(temp_alloc(32));
    // Sweeping inside the loop keeps temporaries from piling up across iterations.
    temp_free_all();
  }
}
void BM_PeerMallocFree(benchmark::State& state) {
  void* blocks[10];
  for (auto _ : state) {
    // Exposing each pointer keeps the compiler from removing the malloc and free pair.
    for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(blocks[i] = std::malloc(32));
    for (int i = 0; i < 10; ++i) std::free(blocks[i]);
  }
}
BENCHMARK(BM_TempStatement);
BENCHMARK(BM_PeerMallocFree);

}  // namespace

BENCHMARK_MAIN();
