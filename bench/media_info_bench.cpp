// Picture information and DATE$: media_info over 1,000 small pictures of the four walked
// formats (JPEG, PNG, GIF, WebP) against exiftool -fast and identify -ping on the same
// folder; media_info of a 200 MB PNG (headers only: run it alone under /usr/bin/time -v to
// see the peak); one million DATE$ formats of the current time against Python's strftime.
// The inputs are made once under /tmp/orv-info-bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/media/media_info.h"
#include "runtime/numeric/date_time.h"

namespace {

const std::string kDir = "/tmp/orv-info-bench";
// The shell test in prepare() looks for p999.webp, the last picture of 1,000, so that name has to
// change along with this count.
constexpr int kPictures = 1000;

bool prepare() {
  // 0 means not tried, 1 ready, 2 failed; the result is kept so that the script runs at most once
  // in a process.
  static int state = 0;
  if (state == 0) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    // 250 of each format, 64 x 48 to 320 x 240, seeded noise over a gradient.
    const std::string make =
        "mkdir -p " + kDir + "/pictures && cd " + kDir + " && { [ -f pictures/p999.webp ] || /usr/bin/python3 -c '"
        "import numpy as np\nfrom PIL import Image\nrng=np.random.default_rng(7)\n"
        "for i in range(" + std::to_string(kPictures) + "):\n"
        "  w=64+(i*37)%257; h=48+(i*53)%193\n"
        "  a=(rng.random((h,w,3))*64+np.linspace(0,191,w)[None,:,None]).astype(np.uint8)\n"
        "  ext=(\"jpg\",\"png\",\"gif\",\"webp\")[i%4]\n"
        "  Image.fromarray(a).save(\"pictures/p%03d.%s\"%(i,ext))\n'; } && "
        "{ [ -f big.png ] || /usr/bin/python3 -c '"
        "import numpy as np\nfrom PIL import Image\n"
        "a=np.random.default_rng(1).integers(0,256,(8200,8200,3),dtype=np.uint8)\n"
        "Image.fromarray(a).save(\"big.png\",compress_level=0)\n'; }";
    // The last picture stands for the whole set: 999 % 4 is 3, hence the webp ending in the test.
    // Sizes follow from the index: picture 1 is 64 + 37 = 101 wide and 48 + 53 = 101 high. The big
    // picture holds 8200 x 8200 x 3 = 201,720,000 bytes, and compress_level=0 stores them without
    // shrinking, which gives the 200 MB.
    state = std::system(make.c_str()) == 0 ? 1 : 2;
  }
  return state == 1;
}

void BM_MediaInfo1000Pictures(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the pictures");
  // Must keep the order of the tuple in the Python script, as both pick the ending by i % 4:
  // picture 5 is p005.png.
  const char* exts[] = {"jpg", "png", "gif", "webp"};
  char path[256];
  for (auto _ : state) {
    for (int i = 0; i < kPictures; ++i) {
      // The path is rebuilt for each picture inside the timed loop, so formatting it is part of
      // the time.
      std::snprintf(path, sizeof path, "%s/pictures/p%03d.%s", kDir.c_str(), i, exts[i % 4]);
      media_info("info", path);
    }
  }
}

void BM_PeerExiftoolFast1000Pictures(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the pictures");
  // One process handles the whole folder, so the start of the interpreter is paid once per 1,000
  // pictures, not once per picture.
  const std::string cmd = "/usr/bin/exiftool -fast -q " + kDir + "/pictures > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("exiftool failed");
}

void BM_PeerIdentifyPing1000Pictures(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the pictures");
  // The shell expands the star, so identify receives every picture in a single call.
  const std::string cmd = "/usr/bin/identify -ping " + kDir + "/pictures/* > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("identify failed");
}

void BM_MediaInfo200MbPng(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("could not make the pictures");
  const std::string path = kDir + "/big.png";
  for (auto _ : state) media_info("info", path.c_str());
  // Read after the loop as a visible check that the header was parsed: big.png is 8200 wide.
  state.counters["width"] = hash_get_number("info", "width");
}

void BM_DateFormat1M(benchmark::State& state) {
  double alloc = 0;
  for (auto _ : state) {
    const uint64_t before = mem_used_bytes();
    // DoNotOptimize keeps the compiler from dropping a call whose result is not used.
    for (int i = 0; i < 1000000; ++i) benchmark::DoNotOptimize(cmd_date_text("YYYY-MM-DD HH:mm:SS"));
    // The growth over the whole million calls, not per call, and from the last iteration only.
    alloc = static_cast<double>(mem_used_bytes() - before);
  }
  state.counters["alloc_bytes"] = alloc;
}

void BM_PeerPythonStrftime1M(benchmark::State& state) {
  // time.localtime() is called on every pass so that the current time is fetched anew each time.
  // Starting Python is included in the measured time.
  const std::string cmd = "/usr/bin/python3 -c 'import time\nfor i in range(1000000): "
                          "time.strftime(\"%Y-%m-%d %H:%M:%S\", time.localtime())'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("python3 failed");
}

}  // namespace

BENCHMARK(BM_MediaInfo1000Pictures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerExiftoolFast1000Pictures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerIdentifyPing1000Pictures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MediaInfo200MbPng)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DateFormat1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerPythonStrftime1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
