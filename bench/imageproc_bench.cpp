// Image-processing hot paths, timed on the runtime's own pixel arrays:
//   resize of a 12-megapixel picture (4000 x 3000) to a long side of 80 (pelvox's case), to
//   half size and to a long side of 1000, BILINEAR, and to a long side of 1000 BICUBIC;
//   colour reduction of a 4-megapixel picture (2000 x 2000) to a 256-colour palette with
//   FS and ORDERED dithering (and NONE);
//   the mirror, the free rotation (BILINEAR, 30 degrees, KEEP), 3DROTATE and FREETRANSFORM
//   of the 12-megapixel picture.
// The resizes to a long side of 1000, the rotations and the transforms run twice: argument 1
// on one thread (beside cv2 with CV_THREADS=1), argument 0 on every processor.
// The peers (cv2.resize, ImageMagick's -resize and -remap) are timed on the same sizes by
// bench/imageproc_peers.sh; the ratios are in bench/imageproc.md.
#include <benchmark/benchmark.h>

#include "bench_picture.h"

#include <cmath>
#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/color_reduction.h"
#include "runtime/imageproc/resize.h"
#include "runtime/imageproc/rotate.h"
#include "runtime/imageproc/transform3d.h"
#include "runtime/platform/system.h"

namespace {

// The row splits' thread count of a benchmark run: its argument (1: one thread, as the
// single-threaded peer; 0: every processor).
struct ThreadCount {
  explicit ThreadCount(const benchmark::State& state) {
    plat_par_force_threads(static_cast<unsigned>(state.range(0)));
  }
  ~ThreadCount() { plat_par_force_threads(0); }
};

// 256 palette colours: a 8 x 8 x 4 grid.
void make_palette256(const char* name) {
  bench_ensure_frame();
  ArrayDesc* a = cmd_dim(name, 4.0 * 256 - 1);
  for (int i = 0; i < 256; ++i) {
    array_slot_set_number(a, i * 4 + 0, ((i >> 5) & 7) * 255.0 / 7);
    array_slot_set_number(a, i * 4 + 1, ((i >> 2) & 7) * 255.0 / 7);
    array_slot_set_number(a, i * 4 + 2, (i & 3) * 255.0 / 3);
    array_slot_set_number(a, i * 4 + 3, 255);
  }
  a->used_count = 1024;
  a->width = 256;
  a->height = 1;
  a->image.valueMax = 255;
}

void BM_Resize12MpToLong80(benchmark::State& state) {
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) {
    cmd_image_resize("small", "big", 0, "LONG", 80, rt_null_value(), "BILINEAR");
  }
}
BENCHMARK(BM_Resize12MpToLong80)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Resize12MpToHalf(benchmark::State& state) {
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) {
    cmd_image_resize("half", "big", 0, "PERCENT", 50, 50, "BILINEAR");
  }
}
BENCHMARK(BM_Resize12MpToHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

void resize_to_1000(benchmark::State& state, const char* interpolation) {
  const ThreadCount threads(state);
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) {
    cmd_image_resize("thousand", "big", 0, "LONG", 1000, rt_null_value(), interpolation);
  }
}

void BM_Resize12MpTo1000(benchmark::State& state) { resize_to_1000(state, "BILINEAR"); }
void BM_Resize12MpTo1000Bicubic(benchmark::State& state) { resize_to_1000(state, "BICUBIC"); }
BENCHMARK(BM_Resize12MpTo1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Resize12MpTo1000Bicubic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void reduce(benchmark::State& state, const char* mode) {
  bench_make_picture("pic", 2000, 2000);
  make_palette256("pal");
  for (auto _ : state) {
    cmd_filter_color_reduction("out", "pic", 0, "pal", mode);
  }
}

void BM_Reduce4MpFs256(benchmark::State& state) { reduce(state, "FS"); }
void BM_Reduce4MpOrdered256(benchmark::State& state) { reduce(state, "ORDERED"); }
void BM_Reduce4MpNone256(benchmark::State& state) { reduce(state, "NONE"); }
BENCHMARK(BM_Reduce4MpFs256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reduce4MpOrdered256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reduce4MpNone256)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlipHorizontal12Mp(benchmark::State& state) {
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) image_flip_horizontal("flipped", "big", 0);
}
BENCHMARK(BM_FlipHorizontal12Mp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rotate12MpBilinear30(benchmark::State& state) {
  const ThreadCount threads(state);
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) image_rotate("turned", "big", 0, 30, 50, 50, "BILINEAR", "KEEP", 0, 0, 0, 0, 0);
}
BENCHMARK(BM_Rotate12MpBilinear30)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rotate12MpNearest30(benchmark::State& state) {
  const ThreadCount threads(state);
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) image_rotate("turned", "big", 0, 30, 50, 50, "NEAREST", "KEEP", 0, 0, 0, 0, 0);
}
BENCHMARK(BM_Rotate12MpNearest30)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rotate3d12Mp(benchmark::State& state) {
  const ThreadCount threads(state);
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) image_rotate_3d("card", "big", 0, 20, 15, 10, "BLACK", 0, 0, 0, 0, 0);
}
BENCHMARK(BM_Rotate3d12Mp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FreeTransform12Mp(benchmark::State& state) {
  const ThreadCount threads(state);
  bench_make_picture("big", 4000, 3000);
  for (auto _ : state) {
    image_free_transform("warped", "big", 0, 200, 100, 3800, 0, 0, 2999, 3999, 2700, "BLACK", 0, 0, 0, 0, 0);
  }
}
BENCHMARK(BM_FreeTransform12Mp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
