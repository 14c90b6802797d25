// CREATEIMAGE trees and MAZE: a fractal tree of level 16 (65,535 segments) and a CLASSIC
// L-system of depth 6 (15,625 steps) on a white 1000 x 1000 array with pen width 1, against
// ImageMagick drawing the same segments from MVG files (bench/trees_peers.sh writes and
// times them), and a 2000 x 2000-cell maze with its tracked peak beside the 16 bytes a cell
// of its work arrays; and the hostile depths: a fractal tree of level 10^9 at scale 1 and an
// L-system of depth 10^9 under a 64 and a 256 MiB limit, each in a child process until it
// ends in the memory error. Then the level and depth of 10^9 whose lengths run out: the
// fractal tree at scales 0.5, 0.45 and 0.3 with and without jitter, against the plain walk
// (the route the command took before) at levels 14 to 22, each two levels four times the
// work; the L-system at depth 10^9, against the plain reading of the same depth in a child.
// Then the trees no walk bounds by what it draws: each stopped by a small budget of
// elements in a child (the time per element gives what the whole budget costs), and a
// visible Pythagoras tree of level 10^9 through the command until its budget stops it.
// See bench/README.md.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_child.h"

#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/fractal_tree.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/lsystem_tree.h"
#include "runtime/generate/shape_helpers.h"
#include "runtime/generate/maze.h"
#include "runtime/generate/pythagoras_tree.h"

namespace {

constexpr int kSide = 1000;
const double kNan = std::nan("");

void canvas(const char* name) {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
  const double white[4] = {255, 255, 255, 255};
  cmd_screen(name, kSide, kSide, nullptr, 4, nullptr, nullptr, white, nullptr, 1, 0, 0);
}

void BM_FractalTreeLevel16(benchmark::State& state) {
  canvas("T");
  for (auto _ : state) {
    cmd_createimage_fractal_tree("T", 500, 990, 240, 90, 16, 0.72, 25, 25, 0.8, "GREEN", kNan, 1,
                                 kNan, nullptr, kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan);
  }
  state.SetItemsProcessed(state.iterations() * 65535);
}
BENCHMARK(BM_FractalTreeLevel16)->Unit(benchmark::kMillisecond);

void BM_LsystemClassicDepth6(benchmark::State& state) {
  canvas("L");
  for (auto _ : state) {
    cmd_createimage_lsystem_tree("L", 500, 990, 2000, 90, 6, "CLASSIC", 0.5, kNan, "GREEN", kNan,
                                 1, kNan, nullptr, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan, kNan);
  }
  state.SetItemsProcessed(state.iterations() * 15625);
}
BENCHMARK(BM_LsystemClassicDepth6)->Unit(benchmark::kMillisecond);

void BM_Maze2000(benchmark::State& state) {
  canvas("M");
  uint64_t before = mem_used_bytes();
  for (auto _ : state) cmd_createimage_maze("M", 2000, 2000, 1, 2000, 1, 1, 1);
  state.counters["peak_MiB"] = static_cast<double>(mem_peak_bytes()) / (1 << 20);
  state.counters["work_MiB"] = 2000.0 * 2000 * 16 / (1 << 20);
  state.counters["held_before_MiB"] = static_cast<double>(before) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_Maze2000)->Unit(benchmark::kMillisecond);

// The hostile level or depth in a child under a limit of state.range(1) MiB.
void hostile(benchmark::State& state, const std::function<void()>& draw) {
  const double limit = static_cast<double>(state.range(1));
  int code = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_child_ms(
                               [&] {
                                 cmd_option_memorylimit(limit);
                                 draw();
                               },
                               &code) /
                           1000);
  }
  state.counters["exit_code"] = code;
}

void BM_FractalTreeLevel1e9Scale1(benchmark::State& state) {
  canvas("T");
  hostile(state, [] {
    cmd_createimage_fractal_tree("T", 500, 500, 2, 90, 1e9, 1, 0.5, 0.5, 0.8, "GREEN", kNan, 1,
                                 kNan, nullptr, kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan);
  });
}
BENCHMARK(BM_FractalTreeLevel1e9Scale1)->Args({0, 64})->Args({0, 256})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LsystemDepth1e9(benchmark::State& state) {
  canvas("L");
  hostile(state, [] {
    cmd_createimage_lsystem_tree("L", 500, 990, 2000, 90, 1e9, "CLASSIC", 0.5, kNan, "GREEN",
                                 kNan, 1, kNan, nullptr, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan, kNan, kNan);
  });
}
BENCHMARK(BM_LsystemDepth1e9)->Args({0, 64})->Args({0, 256})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Level 10^9 at scale range(0) / 100 with jitter range(1) degrees, through the command.
void BM_FractalTreeLevel1e9(benchmark::State& state) {
  canvas("T");
  const double scale = static_cast<double>(state.range(0)) / 100;
  const double jitter = static_cast<double>(state.range(1));
  for (auto _ : state) {
    cmd_createimage_fractal_tree("T", 500, 990, 240, 90, 1e9, scale, 25, 25, 0.8, "GREEN", kNan,
                                 1, jitter, nullptr, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan, kNan);
  }
}
BENCHMARK(BM_FractalTreeLevel1e9)
    ->Args({50, 0})->Args({50, 15})->Args({45, 0})->Args({45, 15})->Args({30, 0})->Args({30, 15})
    ->Unit(benchmark::kMillisecond);

// The plain walk at level range(0), scale 0.72, jitter 15: what level 10^9 grew from.
void BM_FractalTreePlainWalk(benchmark::State& state) {
  canvas("T");
  const int32_t level = static_cast<int32_t>(state.range(0));
  ArrayDesc* t = draw_select_target("T");
  const Paint branch = gen_make_rgba_color(110, 72, 32, 255);
  for (auto _ : state) {
    Lcg64State lcg = gen_lcg64_seed(1);
    gen_draw_tree_branch(t, kSide, kSide, 500, 990, 240, 90, level, 0.72, 25, 25, 0.8, 1, 0, 15,
                         &lcg, branch, branch);
  }
  state.SetItemsProcessed(state.iterations() * ((int64_t{1} << level) - 1));
}
BENCHMARK(BM_FractalTreePlainWalk)->DenseRange(14, 22, 2)->Unit(benchmark::kMillisecond);

// Depth 10^9 at scale 0.5 through the command, in a child under a 256 MiB limit.
void BM_LsystemDepth1e9Scale05(benchmark::State& state) {
  canvas("L");
  hostile(state, [] {
    cmd_createimage_lsystem_tree("L", 500, 990, 2000, 90, 1e9, "CLASSIC", 0.5, kNan, "GREEN",
                                 kNan, 1, 15, nullptr, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
                                 kNan, kNan);
  });
}
BENCHMARK(BM_LsystemDepth1e9Scale05)->Args({0, 256})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The plain reading of the same depth (the route the command took before), in a child
// under a limit of range(1) MiB.
void BM_LsystemPlainReadingDepth1e9(benchmark::State& state) {
  canvas("L");
  hostile(state, [] {
    ArrayDesc* t = draw_select_target("L");
    const Paint branch = gen_make_rgba_color(110, 72, 32, 255);
    TurtleState turtle{500, 990, 90, 2000, 1};
    Lcg64State lcg = gen_lcg64_seed(1);
    gen_run_lsystem_turtle("F", 1000000000, kLsystemClassic, t, kSide, kSide, &turtle, 0.5, 22.5,
                           22.5, 0.74, 0, 15, &lcg, branch, branch);
  });
}
BENCHMARK(BM_LsystemPlainReadingDepth1e9)->Args({0, 256})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The Pythagoras tree through the command, LEVEL colours: range(0) picks the case (within
// a pixel, off the picture, the trunk covering it, then visible trees whose squares run far
// below a pixel).
void BM_PythagorasHostile(benchmark::State& state) {
  canvas("P");
  struct Case {
    double x, y, size, angle, level;
  } cases[] = {{500.5, 500.5, 1e-3, 45, 1e9}, {1e12, 1e12, 150, 45, 1e9}, {500, 5e7, 1e8, 45, 1e9},
               {500, 990, 150, 45, 24},       {500, 990, 150, 45, 40},   {500, 990, 150, 37, 64},
               {500, 990, 150, 60, 64}};
  const Case& c = cases[state.range(0)];
  for (auto _ : state) {
    cmd_createimage_pythagoras_tree("P", c.x, c.y, c.size, c.angle, c.level, 1, 1, "LEVEL");
  }
}
BENCHMARK(BM_PythagorasHostile)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The plain walk at level range(0), angle 45: what level 10^9 grew from.
void BM_PythagorasPlainWalk(benchmark::State& state) {
  canvas("P");
  const int32_t level = static_cast<int32_t>(state.range(0));
  ArrayDesc* t = draw_select_target("P");
  const Paint pen = gen_make_rgba_color(0, 0, 0, 255);
  for (auto _ : state) {
    gen_draw_pythagoras_square_plain(t, kSide, kSide, 425, 990, 575, 990, 45, level, level, 1, 1,
                                     kPythagorasLevel, pen);
  }
  state.SetItemsProcessed(state.iterations() * ((int64_t{1} << level) - 1));
}
BENCHMARK(BM_PythagorasPlainWalk)->DenseRange(14, 24, 2)->Unit(benchmark::kMillisecond);

// The trees the walks cannot bound by what they draw, stopped by a budget of range(1)
// elements (2^range(1)) in a child, each until its fatal error: the time per element met
// gives what the full budget (kTreeDrawBudget) costs. range(0) picks the case: a visible
// Pythagoras tree of level 10^9 at 45 degrees with LEVEL colours (the backward walk), the
// same blended (the forward walk's count), the fractal tree of level 10^9 at scale 0.5
// blended (the plain walk) and at level 60, scale 0.9, opaque (the collapsed walk).
void BM_TreeBudgetStop(benchmark::State& state) {
  canvas("B");
  const int64_t budget = int64_t{1} << state.range(1);
  const int which = static_cast<int>(state.range(0));
  int code = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_child_ms(
                               [&] {
                                 ArrayDesc* t = draw_select_target("B");
                                 const Paint opaque = gen_make_rgba_color(9, 80, 170, 255);
                                 const Paint blended = gen_make_rgba_color(9, 80, 170, 128);
                                 Lcg64State lcg = gen_lcg64_seed(1);
                                 switch (which) {
                                   case 0:
                                   case 1:
                                     gen_draw_pythagoras_square(
                                         t, kSide, kSide, 425, 990, 575, 990, 45, 1000000000,
                                         1000000000, 1, 1, kPythagorasLevel,
                                         which == 0 ? opaque : blended, budget);
                                     break;
                                   case 2:
                                     gen_draw_tree_branch(t, kSide, kSide, 500, 990, 240, 90,
                                                          1000000000, 0.5, 25, 25, 0.8, 1, 0, 0,
                                                          &lcg, blended, blended, budget);
                                     break;
                                   default:
                                     gen_draw_tree_collapsed(t, kSide, kSide, 500, 990, 240, 90,
                                                             60, 0.9, 25, 25, 0.8, 1, 0, 0,
                                                             &lcg, opaque, opaque, budget);
                                     break;
                                 }
                               },
                               &code) /
                           1000);
  }
  state.counters["exit_code"] = code;
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(budget), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeBudgetStop)
    ->Args({0, 22})->Args({1, 22})->Args({2, 22})->Args({3, 22})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A visible Pythagoras tree of level 10^9 at range(0) degrees through the command, in a
// child: before the budget it did not end (chains of squares below a unit in the last
// place run on to the last level); now it ends in the budget's fatal error.
void BM_PythagorasLevel1e9Visible(benchmark::State& state) {
  canvas("V");
  const double angle = static_cast<double>(state.range(0));
  int code = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_child_ms(
                               [&] {
                                 cmd_createimage_pythagoras_tree("V", 500, 990, 150, angle, 1e9,
                                                                 1, 1, "LEVEL");
                               },
                               &code) /
                           1000);
  }
  state.counters["exit_code"] = code;
}
BENCHMARK(BM_PythagorasLevel1e9Visible)->Arg(45)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
