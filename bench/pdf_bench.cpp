// SAVEPDF of a 1,000-page text beside LibreOffice converting the same text to PDF, and of a
// 4000 x 3000 pixel array beside img2pdf wrapping the same picture saved as an RGB PNG. The peers
// are whole processes (/usr/bin/soffice --headless --convert-to pdf with a private profile,
// /usr/bin/img2pdf); our tracked peak memory is reported as a counter. Besides, SAVEPDF of a
// 3.6 MB text of ASCII and Japanese lines alone, with the file's size and the process's peak
// resident memory (VmHWM; run it alone, --benchmark_filter=Mixed, for a figure of its own).
// Files go under /tmp/orv-pdf-bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/docwrite/savepdf.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/saveimage.h"

namespace {

const std::string kDir = "/tmp/orv-pdf-bench";
constexpr int kPages = 1000;
constexpr int kLinesPerPage = 46;
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;

std::string g_text;
std::string g_mixed;
constexpr size_t kMixedBytes = 3600000;

// The process's peak resident memory in MiB, from /proc/self/status.
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

bool prepare() {
  static int state = 0;
  if (state == 0) {
    state = std::system(("mkdir -p " + kDir).c_str()) == 0 ? 1 : 2;
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    for (int i = 0; i < kPages * kLinesPerPage; ++i)
      g_text += "Line " + std::to_string(i + 1) + " of the benchmark text, with some words to fill it.\n";
    FILE* f = std::fopen((kDir + "/text.txt").c_str(), "wb");
    if (!f || std::fwrite(g_text.data(), 1, g_text.size(), f) != g_text.size()) state = 2;
    if (f) std::fclose(f);
  }
  return state == 1;
}

// The picture is made on first use, so the text's peak memory is its own when it runs first.
bool prepare_picture() {
  static int state = 0;
  if (!prepare()) return false;
  if (state == 0) {
    state = 1;
    cmd_screen("picture", kPictureWidth, kPictureHeight, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
    for (int y = 0; y < kPictureHeight; y += 7)
      for (int x = 0; x < kPictureWidth; x += 5)
        array_set_number_at("picture", (static_cast<double>(y) * kPictureWidth + x) * 4, (x + y) % 256);
    if (!cmd_saveimage((kDir + "/picture.png").c_str(), "picture", 0, 0, -1, 91, "", 100, 1, 1)[0]) state = 2;
    // The picture is opaque: the peer gets it without the alpha channel, as we store it.
    if (std::system(("/usr/bin/convert " + kDir + "/picture.png -alpha off " + kDir + "/picture-rgb.png").c_str()) != 0)
      state = 2;
    temp_free_all();
  }
  return state == 1;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_SavePdfText1000Pages(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  const std::string path = kDir + "/ours-text.pdf";
  for (auto _ : state) {
    cmd_savepdf(path.c_str(), g_text.c_str(), 1, 1);
    temp_free_all();
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / 1048576.0;
}

// Lines of ASCII and of Japanese in turn, of different lengths, some longer than a line.
void BM_SavePdfMixedText(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  if (g_mixed.empty()) {
    for (int i = 1; g_mixed.size() < kMixedBytes; ++i) {
      if (i % 2) {
        g_mixed += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog";
        if (i % 7 == 1) g_mixed += ", and then it runs far past the right edge of the text area of the page";
      } else {
        g_mixed += "第" + std::to_string(i) + "行：日本語の文章を入れて、ページの組み方を測ります。";
        if (i % 5 == 0) g_mixed += "この行は長く、文字の幅で次の行に折り返されます。";
      }
      g_mixed += "\n";
    }
  }
  const std::string path = kDir + "/ours-mixed.pdf";
  for (auto _ : state) {
    cmd_savepdf(path.c_str(), g_mixed.c_str(), 1, 1);
    temp_free_all();
  }
  std::error_code error;
  state.counters["text_MB"] = static_cast<double>(g_mixed.size()) / 1e6;
  state.counters["pdf_MiB"] = static_cast<double>(std::filesystem::file_size(path, error)) / 1048576.0;
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / 1048576.0;
  state.counters["rss_peak_MiB"] = peak_rss_mib();
}

// A short letter on one page: the file's size is the picture's stored size.
void BM_SavePdfSmallText(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  const std::string path = kDir + "/ours-small.pdf";
  for (auto _ : state) {
    cmd_savepdf(path.c_str(), "Dear reader,\nthis page holds three short lines.\n日本語の行もあります。\n", 1, 1);
    temp_free_all();
  }
  std::error_code error;
  state.counters["pdf_KiB"] = static_cast<double>(std::filesystem::file_size(path, error)) / 1024.0;
}

void BM_PeerSofficeText(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  const std::string command = "cd " + kDir + " && HOME=" + kDir +
                              " /usr/bin/soffice -env:UserInstallation=file://" + kDir +
                              "/lo-profile --headless --convert-to pdf --outdir " + kDir + "/peer text.txt >/dev/null 2>&1";
  for (auto _ : state)
    if (!run(command)) return state.SkipWithError("soffice failed");
}

void BM_SavePdfPicture(benchmark::State& state) {
  if (!prepare_picture()) return state.SkipWithError("no bench folder");
  const std::string path = kDir + "/ours-picture.pdf";
  for (auto _ : state) {
    cmd_savepdf_image(path.c_str(), "picture", 1, 1);
    temp_free_all();
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / 1048576.0;
}

void BM_PeerImg2pdf(benchmark::State& state) {
  if (!prepare_picture()) return state.SkipWithError("no bench folder");
  const std::string command = "/usr/bin/img2pdf -o " + kDir + "/peer-picture.pdf " + kDir + "/picture-rgb.png";
  for (auto _ : state)
    if (!run(command)) return state.SkipWithError("img2pdf failed");
}

}  // namespace

BENCHMARK(BM_SavePdfMixedText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SavePdfSmallText)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SavePdfText1000Pages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerSofficeText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SavePdfPicture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerImg2pdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
