// ZIP of a tree of 10,000 files totalling 1 GB (100 folders of 100 files of 100,000 bytes)
// and UNZIP of the archive, each beside Info-ZIP doing the same work in the same run (its
// process start included): `/usr/bin/zip -0 -r -q` (stored, as ours) into a fresh archive,
// `/usr/bin/unzip -q -o` into an emptied folder. The tree is made once under
// /tmp/orv-zip-bench; the archive and extraction folders are removed before each pass,
// outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/zip/zip_reader.h"
#include "runtime/zip/zip_writer.h"

namespace {

const std::string kDir = "/tmp/orv-zip-bench";
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFileBytes = 100000;

bool prepare() {
  static int state = 0;
  if (state == 0) {
    // Bytes that do not repeat within a file, so nothing about them is special.
    std::string cmd = "mkdir -p " + kDir + " && cd " + kDir + " && { [ -f tree/099/099.bin ] || /usr/bin/python3 -c \"" +
                      "import os,random\n"
                      "r=random.Random(1)\n"
                      "for d in range(" + std::to_string(kFolders) + "):\n"
                      "  os.makedirs('tree/%03d'%d, exist_ok=True)\n"
                      "  for f in range(" + std::to_string(kFilesPerFolder) + "):\n"
                      "    open('tree/%03d/%03d.bin'%(d,f),'wb').write(r.randbytes(" + std::to_string(kFileBytes) + "))\n\"; }";
    state = std::system(cmd.c_str()) == 0 ? 1 : 2;
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    cmd_dim("src", 0);
    array_set_string_at("src", 0, "tree");
  }
  return state == 1;
}

void in_folder(benchmark::State& state, const std::string& setup) {
  state.PauseTiming();
  if (std::system(("cd " + kDir + " && " + setup).c_str()) != 0) state.SkipWithError("set-up failed");
  state.ResumeTiming();
}

void BM_Zip(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("python3 could not make the tree");
  const std::string archive = kDir + "/ours.zip";
  std::string cwd = kDir;
  for (auto _ : state) {
    in_folder(state, "rm -f ours.zip");
    // The sources are relative to the tree's folder, as the peer's are.
    state.PauseTiming();
    char* previous = getcwd(nullptr, 0);
    if (chdir(cwd.c_str()) != 0) state.SkipWithError("chdir failed");
    state.ResumeTiming();
    double r = cmd_zip(archive.c_str(), "src");
    state.PauseTiming();
    if (previous && chdir(previous) != 0) state.SkipWithError("chdir back failed");
    std::free(previous);
    state.ResumeTiming();
    if (std::isnan(r)) state.SkipWithError("ZIP failed");
    temp_free_all();
  }
}

void BM_PeerZip(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("python3 could not make the tree");
  for (auto _ : state) {
    in_folder(state, "rm -f peer.zip");
    if (std::system(("cd " + kDir + " && /usr/bin/zip -0 -r -q peer.zip tree").c_str()) != 0)
      state.SkipWithError("zip failed");
  }
}

void BM_Unzip(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("python3 could not make the tree");
  if (std::system(("cd " + kDir + " && { [ -f peer.zip ] || /usr/bin/zip -0 -r -q peer.zip tree; }").c_str()) != 0)
    return state.SkipWithError("zip failed");
  const std::string archive = kDir + "/peer.zip";
  const std::string out = kDir + "/ours-out";
  for (auto _ : state) {
    in_folder(state, "rm -rf ours-out");
    if (std::isnan(cmd_unzip(archive.c_str(), out.c_str(), nullptr))) state.SkipWithError("UNZIP failed");
    temp_free_all();
  }
}

void BM_PeerUnzip(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("python3 could not make the tree");
  for (auto _ : state) {
    in_folder(state, "rm -rf peer-out && { [ -f peer.zip ] || /usr/bin/zip -0 -r -q peer.zip tree; }");
    if (std::system(("cd " + kDir + " && /usr/bin/unzip -q -o peer.zip -d peer-out").c_str()) != 0)
      state.SkipWithError("unzip failed");
  }
}

}  // namespace

BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
