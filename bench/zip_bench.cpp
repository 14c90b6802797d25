// ZIP and UNZIP of a tree of 2,000 files beside Info-ZIP doing the same work in the same run:
//   20 folders of 100 files of random bytes, 1 to 128 KiB each, but the first two files, of
//   64 MiB each (so a file held whole would show in the peak), about 254 MiB in all;
//   ZIP of the tree against `/usr/bin/zip -0 -r -q` (stored, the level ours writes) into a
//   fresh archive; UNZIP of the peer's archive (the same archive for both) against
//   `/usr/bin/unzip -q -d` into an empty folder.
// Peak RSS: the peers run under /usr/bin/time -f %M (counter peer_peak_MiB, the process's
// own start included); ours is the high-water mark of this process while the command runs
// (VmHWM, reset through /proc/self/clear_refs before each pass: counter peak_MiB, beside
// base_MiB, the resident size just before the command). The tree is made once under
// /tmp/orv-zip-bench-2k; archives and extraction folders are removed before each pass,
// outside the timing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/zip/zip_reader.h"
#include "runtime/zip/zip_writer.h"

namespace {

const std::string kDir = "/tmp/orv-zip-bench-2k";
constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr int kLargeFiles = 2;
constexpr int kLargeFileMiB = 64;
constexpr int kSmallFileMaxBytes = 128 * 1024;

bool prepare() {
  static int state = 0;
  if (state == 0) {
    // Bytes that do not repeat within a file, so nothing about them is special.
    std::string cmd = "mkdir -p " + kDir + " && cd " + kDir +
                      " && { [ -f tree/019/099.bin ] || /usr/bin/python3 -c \"" +
                      "import os,random\n"
                      "r=random.Random(1)\n"
                      "for d in range(" + std::to_string(kFolders) + "):\n"
                      "  os.makedirs('tree/%03d'%d, exist_ok=True)\n"
                      "  for f in range(" + std::to_string(kFilesPerFolder) + "):\n"
                      "    i=d*" + std::to_string(kFilesPerFolder) + "+f\n"
                      "    n=" + std::to_string(kLargeFileMiB) + "<<20 if i<" + std::to_string(kLargeFiles) +
                      " else 1+r.randrange(" + std::to_string(kSmallFileMaxBytes) + ")\n"
                      "    open('tree/%03d/%03d.bin'%(d,f),'wb').write(r.randbytes(n))\n\"; } && "
                      "{ [ -f peer.zip ] || /usr/bin/zip -0 -r -q peer.zip tree; }";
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

// A field of /proc/self/status in MiB ("VmHWM", "VmRSS"), 0 when missing.
double status_mib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
  }
  return 0;
}

// Sets the process's high-water mark back to its resident size now.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Our command, timed, with the process's peak while it runs.
template <typename Run>
void run_ours(benchmark::State& state, const std::string& setup, Run run) {
  if (!prepare()) return state.SkipWithError("python3 or zip could not make the tree");
  double peak = 0, base = 0;
  for (auto _ : state) {
    in_folder(state, setup);
    state.PauseTiming();
    reset_peak();
    base = status_mib("VmRSS");
    state.ResumeTiming();
    if (!run()) state.SkipWithError("the command failed");
    state.PauseTiming();
    double now = status_mib("VmHWM");
    if (now > peak) peak = now;
    temp_free_all();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
  state.counters["base_MiB"] = base;
}

// The peer's command under /usr/bin/time inside kDir, timed, with its peak.
void run_peer(benchmark::State& state, const std::string& setup, const std::string& command) {
  if (!prepare()) return state.SkipWithError("python3 or zip could not make the tree");
  const std::string timed = "cd " + kDir + " && /usr/bin/time -f %M -o rss.txt " + command;
  double peak_kb = 0;
  for (auto _ : state) {
    in_folder(state, setup);
    if (std::system(timed.c_str()) != 0) return state.SkipWithError("the peer failed");
    state.PauseTiming();
    std::ifstream in(kDir + "/rss.txt");
    double kb = 0;
    in >> kb;
    if (kb > peak_kb) peak_kb = kb;
    state.ResumeTiming();
  }
  state.counters["peer_peak_MiB"] = peak_kb / 1024;
}

void BM_Zip(benchmark::State& state) {
  const std::string archive = kDir + "/ours.zip";
  run_ours(state, "rm -f ours.zip", [&] {
    // The sources are relative to the tree's folder, as the peer's are.
    char* previous = getcwd(nullptr, 0);
    bool ok = chdir(kDir.c_str()) == 0 && !std::isnan(cmd_zip(archive.c_str(), "src"));
    ok = previous && chdir(previous) == 0 && ok;
    std::free(previous);
    return ok;
  });
}

void BM_PeerZip(benchmark::State& state) { run_peer(state, "rm -f again.zip", "/usr/bin/zip -0 -r -q again.zip tree"); }

void BM_Unzip(benchmark::State& state) {
  const std::string archive = kDir + "/peer.zip";
  const std::string out = kDir + "/ours-out";
  run_ours(state, "rm -rf ours-out", [&] { return !std::isnan(cmd_unzip(archive.c_str(), out.c_str(), nullptr)); });
}

void BM_PeerUnzip(benchmark::State& state) {
  run_peer(state, "rm -rf peer-out", "/usr/bin/unzip -q peer.zip -d peer-out");
}

}  // namespace

BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
