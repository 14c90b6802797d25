// SAVESOUND of ten minutes of stereo at 48 kHz against sox writing the same samples (read
// from a raw file of doubles) as a 16-bit WAV, and LOADSOUND of that WAV against sox
// decoding it to raw doubles. The "alloc_bytes_per_sample" counter is the tracked memory
// a save takes beyond its arrays (0: nothing per sample).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/media/sound_files.h"

namespace {

// Times saving and loading a ten-minute stereo sound in this process against sox started as a
// child process. One shared setup step builds the two channel arrays and the raw sample file, and
// every benchmark calls it first and skips when it failed. The sox writer leaves a WAV in the
// common directory that both reading benchmarks take as input. The load benchmark makes that WAV
// when it is absent, but the decode benchmark does not, so one of the others has to come before
// it.
const std::string kDir = "/tmp/orv-sound-bench";
constexpr int32_t kRate = 48000;
constexpr int64_t kSamples = int64_t{kRate} * 600;

// The state is 0 before the first call, 1 once the data is ready and 2 after a failure. It becomes
// 2 before any work starts, so an early return is remembered and later calls do not repeat the
// setup.
bool prepare() {
  static int state = 0;
  if (state != 0) return state == 1;
  state = 2;
  if (std::system(("mkdir -p " + kDir).c_str()) != 0) return false;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
  sound_create_array("l", kRate, kSamples);
  sound_create_array("r", kRate, kSamples);
  // Two tones, and the same samples interleaved as raw doubles for sox.
  std::vector<double> left(kSamples), right(kSamples), both(kSamples * 2);
  for (int64_t i = 0; i < kSamples; ++i) {
    // Evaluation runs left to right from 2 * M_PI, so i / kRate is never an integer division.
    left[i] = 0.8 * std::sin(2 * M_PI * 440 * i / kRate);
    right[i] = 0.6 * std::sin(2 * M_PI * 660 * i / kRate);
    both[2 * i] = left[i];
    both[2 * i + 1] = right[i];
  }
  array_write_numbers(array_find("l"), 0, kSamples, left.data());
  array_write_numbers(array_find("r"), 0, kSamples, right.data());
  FILE* f = std::fopen((kDir + "/samples.f64").c_str(), "wb");
  if (!f) return false;
  // Two channels of 28,800,000 samples give 57,600,000 doubles, or 460.8 MB; a short write counts
  // as failure.
  const bool ok = std::fwrite(both.data(), sizeof(double), both.size(), f) == both.size();
  std::fclose(f);
  state = ok ? 1 : 2;
  return ok;
}

void BM_SaveSound10MinStereo(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the samples");
  const std::string out = kDir + "/ours.wav";
  double alloc = 0;
  for (auto _ : state) {
    std::remove(out.c_str());
    const uint64_t before = mem_used_bytes();
    cmd_savesound(out.c_str(), "l", "r");
    // The divisor is samples per channel, and the last pass is the one reported.
    alloc = static_cast<double>(mem_used_bytes() - before) / kSamples;
  }
  state.counters["alloc_bytes_per_sample"] = alloc;
}

void BM_PeerSoxWrite10MinStereo(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the samples");
  const std::string cmd = "/usr/bin/sox -t f64 -r 48000 -c 2 " + kDir + "/samples.f64 -b 16 -e signed " + kDir +
                          "/peer.wav";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
}

void BM_LoadSound10MinStereo(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the samples");
  const std::string in = kDir + "/peer.wav";
  // The shell test reuses an existing WAV and runs sox only without one, outside the timed loop.
  if (std::system(("[ -f " + in + " ] || /usr/bin/sox -t f64 -r 48000 -c 2 " + kDir + "/samples.f64 -b 16 " + in)
                      .c_str()) != 0)
    return state.SkipWithError("sox failed");
  for (auto _ : state) cmd_loadsound(in.c_str(), "a", "b", nullptr, nullptr);
}

void BM_PeerSoxDecode10MinStereo(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the samples");
  const std::string cmd = "/usr/bin/sox " + kDir + "/peer.wav -t f64 " + kDir + "/decoded.f64";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
}

}  // namespace

// Wall time is used because the work of a sox child is not in this process's CPU time.
BENCHMARK(BM_SaveSound10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerSoxWrite10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadSound10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerSoxDecode10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
