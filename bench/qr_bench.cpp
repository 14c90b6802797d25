// CREATEIMAGE QR code: a full version 40-H symbol at scale 8 into a 1500 x 1500 array, and
// 10,000 "Hello" symbols into a 100 x 100 array, against qrencode and segno
// (bench/qr_peers.sh times those, see bench/README.md).
#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/qr_code.h"

namespace {

const double kAuto = std::numeric_limits<double>::quiet_NaN();

void canvas(const char* name, int32_t w, int32_t h) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

// 1272 ASCII bytes: the most version 40-H holds as UTF-8 text (1276 data codewords less
// the ECI, mode and count header).
std::string full_text() {
  std::string s;
  for (int i = 0; i < 1272; ++i) s.push_back(static_cast<char>('!' + (i * 7) % 90));
  return s;
}

void BM_QrVersion40H(benchmark::State& state) {
  canvas("Q", 1500, 1500);
  std::string text = full_text();
  for (auto _ : state) {
    cmd_createimage_qrcode("Q", text.c_str(), "H", 4, 0, 0, 0, 255, 255, 255, 255, 255, nullptr,
                           40, kAuto, 0, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QrVersion40H)->Unit(benchmark::kMillisecond);

void BM_QrHello10000(benchmark::State& state) {
  canvas("H", 100, 100);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      cmd_createimage_qrcode("H", "Hello", nullptr, 4, 0, 0, 0, 255, 255, 255, 255, 255, nullptr,
                             0, kAuto, 0, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_QrHello10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
