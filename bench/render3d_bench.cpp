// RENDER3D of a small POV-Ray scene (kind 1, 160 x 120) against povray run by hand on the
// same scene file with the same options in a folder of its own (posix_spawnp, no shell),
// the probe RENDER3D starts before each render, then the same render with 1,000 young run folders in the base folder, which the sweep
// reads on every call but keeps, and that sweep alone. Inputs live under
// /tmp/orv-render3d-bench.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/media/render3d.h"
#include "runtime/media/tool_runner.h"

extern char** environ;

namespace {

const std::string kDir = "/tmp/orv-render3d-bench";
constexpr char kScene[] =
    "camera { location <0, 0, -3> look_at <0, 0, 0> }\n"
    "light_source { <2, 4, -3> color rgb 1 }\n"
    "sphere { <0, 0, 0>, 1 pigment { color rgb <1, 0.2, 0.1> } }\n";
constexpr int kStaleRuns = 1000;

bool prepare() {
  static int state = 0;
  if (state == 0) {
    std::string cmd = "rm -rf " + kDir + " && mkdir -p " + kDir + "/hand " + kDir + "/tmp";
    state = std::system(cmd.c_str()) == 0 ? 1 : 2;
    if (FILE* f = std::fopen((kDir + "/hand/hand.pov").c_str(), "wb")) {
      std::fputs(kScene, f);
      std::fclose(f);
    }
    setenv("TMPDIR", (kDir + "/tmp").c_str(), 1);
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    hash_set_number("o", "width", 160);
    hash_set_number("o", "height", 120);
  }
  return state == 1;
}

// One RENDER3D; false when it recorded an error.
bool render_once() {
  rt_clear_recoverable_error();
  cmd_render3d("POVRAY", kScene, 1, "o", "img", 1);
  temp_free_all();
  const RecoverableError* e = rt_recoverable_error();
  return !e || e->code == 0;
}

void BM_Render3dPovray(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("the bench folder could not be made");
  for (auto _ : state)
    if (!render_once()) return state.SkipWithError(rt_recoverable_error()->message);
}
BENCHMARK(BM_Render3dPovray)->Unit(benchmark::kMillisecond);

void BM_PovrayByHand(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("the bench folder could not be made");
  const std::string dir = kDir + "/hand";
  const char* argv[] = {"povray", "hand.pov", "+Ohand.png", "+FN", "-D", "+W160", "+H120", nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "hand.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int status = 1;
    if (posix_spawnp(&pid, "povray", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return state.SkipWithError("povray by hand failed");
  }
}
BENCHMARK(BM_PovrayByHand)->Unit(benchmark::kMillisecond);

// The availability probe every RENDER3D starts first ("povray --help").
void BM_PovrayProbe(benchmark::State& state) {
  for (auto _ : state)
    if (!render3d_povray_available("povray")) return state.SkipWithError("povray --help failed");
}
BENCHMARK(BM_PovrayProbe)->Unit(benchmark::kMillisecond);

// 1,000 young run folders with markers and leftovers in the base folder.
bool plant_runs() {
  static bool planted = false;
  if (planted) return true;
  const std::string base = kDir + "/tmp/" + render3d_temp_base_name();
  mkdir(base.c_str(), 0700);
  for (int i = 0; i < kStaleRuns; ++i) {
    const std::string run = base + "/run_1_" + std::to_string(i) + "_bench0";
    if (mkdir(run.c_str(), 0700) != 0) return false;
    FILE* f = std::fopen((run + "/.orvalinde_render3d").c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "%s\n", kRender3dMarkerText);
    std::fclose(f);
    if (FILE* g = std::fopen((run + "/povray.log").c_str(), "wb")) std::fclose(g);
  }
  planted = true;
  return true;
}

void BM_Render3dPovrayWith1000Runs(benchmark::State& state) {
  if (!prepare() || !plant_runs()) return state.SkipWithError("the run folders could not be made");
  for (auto _ : state)
    if (!render_once()) return state.SkipWithError(rt_recoverable_error()->message);
}
BENCHMARK(BM_Render3dPovrayWith1000Runs)->Unit(benchmark::kMillisecond);

void BM_SweepOf1000Runs(benchmark::State& state) {
  if (!prepare() || !plant_runs()) return state.SkipWithError("the run folders could not be made");
  const std::string base = kDir + "/tmp/" + render3d_temp_base_name();
  for (auto _ : state) render3d_cleanup_stale_runs(base.c_str());
}
BENCHMARK(BM_SweepOf1000Runs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
