// FILTER effects timed on 12 megapixels (4000 x 3000): the plain Gaussian blur at radius 20
// and 50 (no radius cap), SPHERIZE and TWIRL (bicubic samples of every pixel), TVNOISE and
// FILMNOISE (single passes of position hashes). Each iteration starts from a fresh byte
// picture (not timed) and runs the whole operation, frame and metadata included.
// The peers (cv2.GaussianBlur, cv2.remap with INTER_CUBIC, numpy hash passes) are timed on
// the same picture by bench/filter_effects_peers.py; the ratios are in bench/README.md.
// FIND_EDGES, NTSCCOLOR and BACKLIGHT (a CLASSIC flare off-centre, drawn only within its
// reach) are timed the same way. Each runs on the plain route, the split route on one
// thread and the split route on every processor (the argument 0, 1, 2); SPHERIZE, TWIRL
// and NTSCCOLOR also on the split route at 1, 2, 4 and 6 threads (the argument), for how
// their rows scale, NTSCCOLOR beside the floor under it: the same fresh result of 12
// megapixels of doubles, made and made present as the row frame makes it, written once
// with one value and no pixel work at all.
#include <benchmark/benchmark.h>

#include "bench_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/filter_basic.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/backlight.h"
#include "runtime/imageproc/filter_recolor.h"
#include "runtime/imageproc/hash_noise.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/video_looks.h"
#include "runtime/platform/system.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
const double kNull = std::numeric_limits<double>::quiet_NaN();



// The benchmark's argument picks the route: 0 the plain route (pixel by pixel, one
// thread), 1 the split route on one thread, 2 the split route on every processor.
// With a setup, that runs on the fresh picture before the timing resumes.
template <class Op, class Setup = void (*)()>
void on_picture(benchmark::State& state, Op op, Setup setup = [] {}) {
  const int64_t route = state.range(0);
  filter_set_plain_route(route == 0);
  plat_par_force_threads(route == 1 ? 1 : 0);
  for (auto _ : state) {
    state.PauseTiming();
    bench_make_picture("pic", kW, kH);
    setup();
    state.ResumeTiming();
    op();
  }
  filter_set_plain_route(false);
  plat_par_force_threads(0);
  state.SetLabel(route == 0 ? "plain" : route == 1 ? "1 thread" : std::to_string(plat_par_threads()) + " threads");
}

void BM_BlurR20_12Mp(benchmark::State& s) { on_picture(s, [] { filter_blur("pic", "pic", 1, 20, -1, -1, -1, -1); }); }
void BM_BlurR50_12Mp(benchmark::State& s) { on_picture(s, [] { filter_blur("pic", "pic", 1, 50, -1, -1, -1, -1); }); }
void BM_Spherize12Mp(benchmark::State& s) {
  on_picture(s, [] { filter_spherize("pic", "pic", 1, 60, "", "", 0, 0, 0, 0, 0); });
}
void BM_Twirl12Mp(benchmark::State& s) {
  on_picture(s, [] { filter_twirl("pic", "pic", 1, 120, kNull, "", 0, 0, 0, 0, 0); });
}
// An effect on the split route forced to the argument's number of threads: how the rows
// scale.
template <class Op>
void on_threads(benchmark::State& state, Op op) {
  plat_par_force_threads(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    bench_make_picture("pic", kW, kH);
    state.ResumeTiming();
    op();
  }
  plat_par_force_threads(0);
  state.SetLabel(std::to_string(state.range(0)) + " threads");
}
void BM_SpherizeThreads12Mp(benchmark::State& s) {
  on_threads(s, [] { filter_spherize("pic", "pic", 1, 60, "", "", 0, 0, 0, 0, 0); });
}
void BM_TwirlThreads12Mp(benchmark::State& s) {
  on_threads(s, [] { filter_twirl("pic", "pic", 1, 120, kNull, "", 0, 0, 0, 0, 0); });
}
void BM_TvNoise12Mp(benchmark::State& s) { on_picture(s, [] { filter_tvnoise("pic", "pic", 1, 60, 7, 40); }); }
void BM_FilmNoise12Mp(benchmark::State& s) { on_picture(s, [] { filter_filmnoise("pic", "pic", 1, 60, 7, "DUST"); }); }

void BM_FindEdges12Mp(benchmark::State& s) { on_picture(s, [] { filter_find_edges("pic", "pic", 1, "BLACK"); }); }
void BM_NtscColor12Mp(benchmark::State& s) { on_picture(s, [] { filter_ntsccolor("pic", "pic", 1, 60); }); }
// FIND_EDGES on a picture of doubles (what NTSCCOLOR leaves), not of bytes.
void BM_FindEdgesReals12Mp(benchmark::State& s) {
  on_picture(s, [] { filter_find_edges("pic", "pic", 1, "BLACK"); },
             [] { filter_ntsccolor("pic", "pic", 1, 60); });
}
void BM_Backlight12Mp(benchmark::State& s) {
  on_picture(s, [] {
    filter_backlight("pic", "pic", 1, 1000, 800, 60, "", "", "", kNull, kNull, kNull, kNull, kNull,
                     kNull, kNull);
  });
}

void BM_NtscColorThreads12Mp(benchmark::State& s) {
  on_threads(s, [] { filter_ntsccolor("pic", "pic", 1, 60); });
}
void BM_FreshResultFloor12Mp(benchmark::State& s) {
  plat_par_force_threads(static_cast<unsigned>(s.range(0)));
  const int64_t row_len = int64_t{kW} * 4;
  for (auto _ : s) {
    const ImageResult r = image_alloc_result(kW, kH);
    image_prefault_result(r.block, static_cast<uint64_t>(row_len) * kH * sizeof(double));
    filter_rows(kH, filter_row_grain(kW), [&](int64_t y_begin, int64_t y_end) {
      std::fill(r.values + y_begin * row_len, r.values + y_end * row_len, 0.5);
    });
    benchmark::DoNotOptimize(r.values);
    s.PauseTiming();
    mem_free(r.block);
    s.ResumeTiming();
  }
  plat_par_force_threads(0);
  s.SetLabel(std::to_string(plat_par_threads()) + " threads");
}

}  // namespace

BENCHMARK(BM_BlurR20_12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_BlurR50_12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Spherize12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Twirl12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SpherizeThreads12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(2)->Arg(4)->Arg(6);
BENCHMARK(BM_TwirlThreads12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(2)->Arg(4)->Arg(6);
BENCHMARK(BM_TvNoise12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FilmNoise12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FindEdges12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NtscColor12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FindEdgesReals12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NtscColorThreads12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(2)->Arg(4)->Arg(6);
BENCHMARK(BM_FreshResultFloor12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(2)->Arg(4)->Arg(6);
BENCHMARK(BM_Backlight12Mp)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(2);

BENCHMARK_MAIN();
