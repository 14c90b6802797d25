// Chart text and canvas against ImageMagick in the same run:
//   1,000 labels in the graph font "DejaVu Sans" (12 pt = 16 pixels) on a fresh white
//   800 x 600 canvas through graph_draw_text, against one /usr/bin/convert process drawing
//   the same 1,000 labels with 1,000 -annotate operations in the same font file at
//   -pointsize 16 (PNG written, and to null:); a 4000 x 3000 white canvas made by
//   graph_create_canvas or refilled by graph_fill_canvas, against `convert -size 4000x3000
//   xc:white` written as PNG, to null: and as raw 8-bit RGBA into /dev/null.
// The peers run under /usr/bin/time -f %M; their peak RSS is the counter peer_peak_MiB.
// Ours: peak_MiB is the tracked allocator's peak; run one benchmark alone under
// /usr/bin/time for the process's peak RSS.
// Font look-ups: the calls into fontconfig's matcher, its configuration loader and
// FreeType's face opener are counted (the symbols are wrapped below), so the label rows
// show how many happened inside the timed loop; labels/100, /1000 and /10000 show whether
// the time per label stays flat.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/platform/fonts.h"

// Counting wrappers: the runtime's calls resolve to these, which forward to the libraries.
namespace {
uint64_t g_font_matches = 0;
uint64_t g_config_loads = 0;
uint64_t g_face_opens = 0;
template <typename F>
F real_symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void* FcFontMatch(void* config, void* pattern, int* result) {
  using Fn = void* (*)(void*, void*, int*);
  static Fn real = real_symbol<Fn>("FcFontMatch");
  ++g_font_matches;
  return real(config, pattern, result);
}

extern "C" void* FcInitLoadConfigAndFonts() {
  using Fn = void* (*)();
  static Fn real = real_symbol<Fn>("FcInitLoadConfigAndFonts");
  ++g_config_loads;
  return real();
}

extern "C" int FT_New_Face(void* library, const char* file, long index, void** face) {
  using Fn = int (*)(void*, const char*, long, void**);
  static Fn real = real_symbol<Fn>("FT_New_Face");
  ++g_face_opens;
  return real(library, file, index, face);
}

namespace {

constexpr int kLabelW = 800;
constexpr int kLabelH = 600;
constexpr int kLabels = 1000;
constexpr int kBigW = 4000;
constexpr int kBigH = 3000;
constexpr int kPointSizePeer = 16;  // 12 pt at 96 dpi, the graph text's pixel height
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDir = "/tmp/chart_bench_peer";

void ensure_frame() {
  if (!frame_current()) {
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  cmd_option_font(0, "DejaVu Sans");
}

// Label i: its text and top-left corner; 10 columns 80 apart, rows 6 apart (wrapping).
std::string label_text(int i) {
  char s[16];
  std::snprintf(s, sizeof s, "Label %04d", i % 10000);
  return s;
}
int label_x(int i) { return (i % 10) * 80; }
int label_y(int i) { return ((i / 10) * 6) % (kLabelH - 16); }

std::vector<std::string> labels(int n) {
  std::vector<std::string> v;
  v.reserve(n);
  for (int i = 0; i < n; ++i) v.push_back(label_text(i));
  return v;
}

void draw_labels(ArrayDesc* a, const std::vector<std::string>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    graph_draw_text(a, kLabelW, kLabelH, label_x(static_cast<int>(i)), label_y(static_cast<int>(i)), v[i].c_str(), {0, 0, 0, 255});
  }
}

// Pixels of the canvas whose red is below half: the ink the labels left.
double ink_pixels(const ArrayDesc* a) {
  int64_t n = 0;
  for (int64_t p = 0; p < static_cast<int64_t>(kLabelW) * kLabelH; ++p) {
    if (array_slot_number(a, p * 4) < 128) ++n;
  }
  return static_cast<double>(n);
}

void set_counters(benchmark::State& state, uint64_t matches, uint64_t loads, uint64_t opens) {
  const double it = static_cast<double>(state.iterations());
  state.counters["font_matches_per_iter"] = static_cast<double>(g_font_matches - matches) / it;
  state.counters["config_loads_per_iter"] = static_cast<double>(g_config_loads - loads) / it;
  state.counters["face_opens_per_iter"] = static_cast<double>(g_face_opens - opens) / it;
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
}

// The whole job: a fresh white canvas and 1,000 labels, fonts already open (warm).
void BM_Labels1000OnNewCanvas(benchmark::State& state) {
  ensure_frame();
  const std::vector<std::string> v = labels(kLabels);
  draw_labels(graph_create_canvas("L", kLabelW, kLabelH, {255, 255, 255, 255}, 255), v);  // warm-up
  const uint64_t m = g_font_matches, l = g_config_loads, o = g_face_opens;
  ArrayDesc* a = nullptr;
  for (auto _ : state) {
    a = graph_create_canvas("L", kLabelW, kLabelH, {255, 255, 255, 255}, 255);
    draw_labels(a, v);
  }
  set_counters(state, m, l, o);
  state.counters["ink_px"] = ink_pixels(a);
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Labels1000OnNewCanvas)->Unit(benchmark::kMillisecond);

// The same, with the font layer closed before each iteration (untimed): the configuration
// is loaded, the family matched and the face opened inside the timing, as a new process
// would.
void BM_Labels1000Cold(benchmark::State& state) {
  ensure_frame();
  const std::vector<std::string> v = labels(kLabels);
  const uint64_t m = g_font_matches, l = g_config_loads, o = g_face_opens;
  ArrayDesc* a = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    plat_font_release_all();
    state.ResumeTiming();
    a = graph_create_canvas("L", kLabelW, kLabelH, {255, 255, 255, 255}, 255);
    draw_labels(a, v);
  }
  set_counters(state, m, l, o);
  state.counters["ink_px"] = ink_pixels(a);
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Labels1000Cold)->Unit(benchmark::kMillisecond)->Iterations(5);

// Labels alone on one canvas, n per iteration: the time per label (items/s) should not
// depend on n.
void BM_Labels(benchmark::State& state) {
  ensure_frame();
  const std::vector<std::string> v = labels(static_cast<int>(state.range(0)));
  ArrayDesc* a = graph_create_canvas("L", kLabelW, kLabelH, {255, 255, 255, 255}, 255);
  draw_labels(a, v);  // warm-up; the canvas already holds blended values
  const uint64_t m = g_font_matches, l = g_config_loads, o = g_face_opens;
  for (auto _ : state) draw_labels(a, v);
  set_counters(state, m, l, o);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Labels)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CreateCanvas4000x3000(benchmark::State& state) {
  ensure_frame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(graph_create_canvas("B", kBigW, kBigH, {255, 255, 255, 255}, 255));
  }
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kBigW * kBigH);
}
BENCHMARK(BM_CreateCanvas4000x3000)->Unit(benchmark::kMillisecond);

void BM_FillCanvas4000x3000(benchmark::State& state) {
  ensure_frame();
  ArrayDesc* a = graph_create_canvas("B", kBigW, kBigH, {0, 0, 0, 255}, 255);
  for (auto _ : state) graph_fill_canvas(a, kBigW, kBigH, {255, 255, 255, 255});
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kBigW * kBigH);
}
BENCHMARK(BM_FillCanvas4000x3000)->Unit(benchmark::kMillisecond);

// ---- ImageMagick peers, whole processes under /usr/bin/time ----

// Runs the command under /usr/bin/time -f %M once per iteration; the largest peak RSS seen.
void run_peer(benchmark::State& state, const std::string& command) {
  if (std::system(("mkdir -p " + kDir).c_str()) != 0) {
    state.SkipWithError("cannot make the peer folder");
    return;
  }
  const std::string rss_file = kDir + "/rss.txt";
  const std::string timed = "/usr/bin/time -f %M -o " + rss_file + " " + command;
  if (std::system(timed.c_str()) != 0) {  // warm-up and check
    state.SkipWithError("peer failed");
    return;
  }
  double peak_kb = 0;
  for (auto _ : state) {
    if (std::system(timed.c_str()) != 0) {
      state.SkipWithError("peer failed");
      return;
    }
    state.PauseTiming();
    std::ifstream in(rss_file);
    double kb = 0;
    in >> kb;
    if (kb > peak_kb) peak_kb = kb;
    state.ResumeTiming();
  }
  state.counters["peer_peak_MiB"] = peak_kb / 1024;
}

std::string annotate_command(int n, const std::string& output) {
  std::string cmd = "/usr/bin/convert -size 800x600 xc:white -font " + std::string(kFontFile) +
                    " -pointsize " + std::to_string(kPointSizePeer) + " -fill black";
  for (int i = 0; i < n; ++i) {
    // -annotate places the baseline; ours puts it at top + 15 for 16-pixel text.
    cmd += " -annotate +" + std::to_string(label_x(i)) + "+" + std::to_string(label_y(i) + 15) +
           " '" + label_text(i) + "'";
  }
  return cmd + " " + output;
}

void BM_Peer_Labels1000Png(benchmark::State& state) {
  run_peer(state, annotate_command(kLabels, kDir + "/labels.png"));
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Peer_Labels1000Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Peer_Labels1000Null(benchmark::State& state) {
  run_peer(state, annotate_command(kLabels, "null:"));
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Peer_Labels1000Null)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer's fixed cost: start, font file opened for one label, canvas, no encoder.
void BM_Peer_Labels1Null(benchmark::State& state) {
  run_peer(state, annotate_command(1, "null:"));
}
BENCHMARK(BM_Peer_Labels1Null)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Peer_Canvas4000x3000Png(benchmark::State& state) {
  run_peer(state, "/usr/bin/convert -size 4000x3000 xc:white " + kDir + "/big.png");
}
BENCHMARK(BM_Peer_Canvas4000x3000Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Peer_Canvas4000x3000Null(benchmark::State& state) {
  run_peer(state, "/usr/bin/convert -size 4000x3000 xc:white null:");
}
BENCHMARK(BM_Peer_Canvas4000x3000Null)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Peer_Canvas4000x3000RawRgba(benchmark::State& state) {
  run_peer(state, "/usr/bin/convert -size 4000x3000 xc:white -depth 8 rgba:/dev/null");
}
BENCHMARK(BM_Peer_Canvas4000x3000RawRgba)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
