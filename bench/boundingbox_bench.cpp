// The stroked current path's extents (bbox_of_path_stroked) against pycairo's
// Context.stroke_extents() on the same path (bench/boundingbox_peers.py; see
// bench/README.md): a zigzag of n LINETO segments, so every vertex has a join, stroked with
// pen width 5 (cairo: line width 4), MITER joins and the dash 10, 4. n = 250,000, 500,000 and
// 1,000,000 show the cost growing linearly with the path.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/stroke_extents.h"

namespace {

void ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

// Point i of the zigzag the peer script builds too: rows of 2000 points, 7 pixels apart.
void zigzag_point(int64_t i, int32_t* x, int32_t* y) {
  *x = static_cast<int32_t>((i % 2000) * 2);
  *y = static_cast<int32_t>(100 + (i / 2000) * 7 + (i % 2 ? 5 : 0));
}

ArrayDesc* path_target(int64_t segments) {
  ensure_frame();
  ArrayDesc* t = cmd_screen("bb", 16, 16, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  cmd_draw_width("bb", 5);
  cmd_draw_join("bb", "MITER");
  const double dash[2] = {10, 4};
  cmd_draw_dash("bb", 2, dash);
  drawpath_clear(t);
  path_reserve(t, static_cast<int32_t>(segments + 1));
  for (int64_t i = 0; i <= segments; ++i) {
    int32_t x = 0, y = 0;
    zigzag_point(i, &x, &y);
    drawpath_push(t, i == 0 ? kPathMoveTo : kPathLineTo, x, y, 0, 0, 0, 0);
  }
  return t;
}

void BM_StrokedPathExtents(benchmark::State& state) {
  const ArrayDesc* t = path_target(state.range(0));
  BBox box{};
  for (auto _ : state) {
    bbox_reset(&box);
    bbox_of_path_stroked(t, &box);
    benchmark::DoNotOptimize(box);
  }
  state.counters["xMax"] = box.xMax;
  state.counters["yMax"] = box.yMax;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrokedPathExtents)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
