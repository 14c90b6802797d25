// LOADIMAGE of a 4000 x 3000 PNG and JPEG and SAVEIMAGE of the same picture as PNG, each
// beside ImageMagick doing the same work in the same run (its process start included):
// `convert big.png rgba:/dev/null` and `convert rgba:... -define png:compression-level=0`.
// The inputs are made once under /tmp/orv-imagefile-bench by ImageMagick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/saveimage.h"

namespace {

// Paths and shell commands below are joined from this text without quoting, so it has to stay free
// of spaces and shell metacharacters. Inputs and outputs share the directory.
const std::string kDir = "/tmp/orv-imagefile-bench";

// Does its work on the first call only and keeps the outcome in a static: 0 not tried yet, 1
// inputs ready, 2 failed. A failure is remembered, so later benchmarks skip at once instead of
// running ImageMagick again.
bool prepare() {
  static int state = 0;
  if (state == 0) {
    // The order matters: big.jpg and big.rgba are both converted from big.png, and the && chain
    // stops at the first step that fails. A file that already exists is kept, so changing the
    // recipe has no effect until the old files are deleted.
    std::string cmd = "mkdir -p " + kDir + " && cd " + kDir +
                      " && { [ -f big.png ] || convert -size 4000x3000 gradient:red-blue -attenuate 0.4 +noise "
                      "Uniform -alpha set big.png; } && { [ -f big.jpg ] || convert big.png -quality 90 big.jpg; } "
                      "&& { [ -f big.rgba ] || convert big.png -depth 8 rgba:big.rgba; }";
    state = std::system(cmd.c_str()) == 0 ? 1 : 2;
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  return state == 1;
}

// The path is built before the loop, so an iteration holds only the load and the release of
// temporaries. That release comes after the last use of r.
void load(benchmark::State& state, const char* file) {
  if (!prepare()) {
    state.SkipWithError("ImageMagick could not make the inputs");
    return;
  }
  const std::string path = kDir + "/" + file;
  for (auto _ : state) {
    const char* r = cmd_loadimage(path.c_str(), "big", nullptr, nullptr, 1, 0, 1);
    benchmark::DoNotOptimize(r);
    temp_free_all();
  }
}

// Each iteration starts a shell that runs the command and waits for it, so process start and file
// access are part of the time.
void peer(benchmark::State& state, const std::string& command) {
  if (!prepare()) {
    state.SkipWithError("ImageMagick could not make the inputs");
    return;
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  }
}

void BM_LoadImagePng(benchmark::State& state) { load(state, "big.png"); }
void BM_PeerConvertPngToRgba(benchmark::State& state) {
  peer(state, "convert " + kDir + "/big.png rgba:/dev/null");
}
void BM_LoadImageJpeg(benchmark::State& state) { load(state, "big.jpg"); }
void BM_PeerConvertJpegToRgba(benchmark::State& state) {
  peer(state, "convert " + kDir + "/big.jpg rgba:/dev/null");
}

void BM_SaveImagePng(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("ImageMagick could not make the inputs");
    return;
  }
  // Loading the picture before the loop keeps PNG decoding out of the save time.
  cmd_loadimage((kDir + "/big.png").c_str(), "big", nullptr, nullptr, 1, 0, 1);
  const std::string out = kDir + "/ours.png";
  for (auto _ : state) {
    const char* r = cmd_saveimage(out.c_str(), "big", 0, 0, -1, 91, "", 100, 0, 1);
    benchmark::DoNotOptimize(r);
    temp_free_all();
  }
}
// Raw RGBA has no header, so the size and depth given here must match what prepare() wrote: 4000 x
// 3000 x 4 channels at 8 bits is 48,000,000 bytes.
void BM_PeerConvertRgbaToPngLevel0(benchmark::State& state) {
  peer(state, "convert -size 4000x3000 -depth 8 rgba:" + kDir + "/big.rgba -define png:compression-level=0 " + kDir +
                  "/peer.png");
}

// GIF: k-means palette, Floyd-Steinberg through the lookup table, 9-bit codes; the peer
// reduces to 256 colours with the same dither and writes LZW-compressed GIF.
void BM_SaveImageGif(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("ImageMagick could not make the inputs");
    return;
  }
  cmd_loadimage((kDir + "/big.png").c_str(), "big", nullptr, nullptr, 1, 0, 1);
  const std::string out = kDir + "/ours.gif";
  for (auto _ : state) {
    // The arguments equal those of the PNG save except for the path, so the .gif ending is what
    // selects the format.
    const char* r = cmd_saveimage(out.c_str(), "big", 0, 0, -1, 91, "", 100, 0, 1);
    benchmark::DoNotOptimize(r);
    temp_free_all();
  }
}
// Decoding big.png falls inside this time, whereas BM_SaveImageGif loads it before its loop.
void BM_PeerConvertPngToGif(benchmark::State& state) {
  peer(state, "convert " + kDir + "/big.png -dither FloydSteinberg -colors 256 " + kDir + "/peer.gif");
}

// PSD with PackBits rows (pixel mode 1: 8 bits, alpha when a pixel is translucent).
void BM_SaveImagePsdRle(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("ImageMagick could not make the inputs");
    return;
  }
  cmd_loadimage((kDir + "/big.png").c_str(), "big", nullptr, nullptr, 1, 0, 1);
  const std::string out = kDir + "/ours.psd";
  for (auto _ : state) {
    // Besides the path, "RLE" is the one argument that differs from the PNG and GIF saves.
    const char* r = cmd_saveimage(out.c_str(), "big", 0, 0, -1, 91, "RLE", 100, 0, 1);
    benchmark::DoNotOptimize(r);
    temp_free_all();
  }
}
void BM_PeerConvertPngToPsd(benchmark::State& state) {
  peer(state, "convert " + kDir + "/big.png " + kDir + "/peer.psd");
}

}  // namespace

// Wall-clock time is needed for the pairs to compare: the convert peers work in a child process,
// whose CPU time this process's own counter would miss.
BENCHMARK(BM_LoadImagePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerConvertPngToRgba)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadImageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerConvertJpegToRgba)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveImagePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerConvertRgbaToPngLevel0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveImageGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerConvertPngToGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveImagePsdRle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerConvertPngToPsd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
