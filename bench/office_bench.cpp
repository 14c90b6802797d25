// SAVEEXCEL of a 1000 x 1000 numeric grid beside python3-openpyxl writing the same grid in
// write-only mode, and SAVEPOWERPOINT of 1,000 slides beside Python's zipfile storing the
// same parts (unpacked once from our own presentation, outside the timing). Each peer is a
// whole /usr/bin/python3 process, its start and imports included. Files go under
// /tmp/orv-office-bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/docwrite/saveexcel.h"
#include "runtime/docwrite/savepowerpoint.h"

namespace {

const std::string kDir = "/tmp/orv-office-bench";
constexpr int kSide = 1000;
constexpr int kSlides = 1000;

// Sets up the folder, the frame and both arrays on the first call and afterwards only reports the
// outcome. state is 0 before that call, 1 once the folder exists and 2 if mkdir failed, which is
// not retried. Callers run it ahead of their timing loop, so the setup stays out of the figures.
bool prepare() {
  static int state = 0;
  if (state == 0) {
    state = std::system(("mkdir -p " + kDir).c_str()) == 0 ? 1 : 2;
    opt_set_base(0);
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    // The size is given as an upper index: with base 0, 999999 makes room for 1,000,000 cells.
    cmd_dim("grid", kSide * kSide - 1);
    // Keep this formula equal to the one in the openpyxl script, where i is r * n + c: row 1,
    // column 2 is i = 1002, so 250.5 + 1/3.
    for (int i = 0; i < kSide * kSide; ++i) array_set_number_at("grid", i, i * 0.25 + 1.0 / 3.0);
    cmd_dim("slides", kSlides - 1);
    for (int i = 0; i < kSlides; ++i) {
      const std::string text = "Slide " + std::to_string(i + 1) + "\nsecond line & more\n三行目";
      array_set_string_at("slides", i, text.c_str());
    }
  }
  return state == 1;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_SaveExcelGrid(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  const std::string path = kDir + "/ours.xlsx";
  const char* arguments[] = {"NA|grid"};
  for (auto _ : state) {
    cmd_saveexcel(path.c_str(), kSide, kSide, 1, arguments, 1, 1);
    // Temporaries are released inside the loop, so they do not pile up over the iterations and
    // their release is part of the time.
    temp_free_all();
  }
}

// The work is done in a child process, so compare the wall time; this process's CPU time leaves it
// out.
void BM_PeerOpenpyxlWriteOnly(benchmark::State& state) {
  // The shell receives the program between double quotes, so the Python code itself may use only
  // single quotes.
  const std::string script =
      "/usr/bin/python3 -c \"\n"
      "import openpyxl\n"
      "wb=openpyxl.Workbook(write_only=True)\n"
      "ws=wb.create_sheet()\n"
      "n=" + std::to_string(kSide) + "\n"
      "for r in range(n):\n"
      "  ws.append([(r*n+c)*0.25+1.0/3.0 for c in range(n)])\n"
      "wb.save('" + kDir + "/peer.xlsx')\n\"";
  for (auto _ : state)
    if (!run(script)) return state.SkipWithError("python3-openpyxl failed");
}

void BM_SavePowerPointSlides(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  const std::string path = kDir + "/ours.pptx";
  for (auto _ : state) {
    cmd_savepowerpoint_array(path.c_str(), "slides", 1, 1);
    temp_free_all();
  }
}

void BM_PeerZipfileStored(benchmark::State& state) {
  if (!prepare()) return state.SkipWithError("no bench folder");
  // The parts of our presentation, unpacked once with their order, for the peer to store.
  cmd_savepowerpoint_array((kDir + "/parts-source.pptx").c_str(), "slides", 1, 1);
  temp_free_all();
  // Old parts are removed first so that none linger from an earlier run. The folder does not keep
  // the archive's order, hence parts.order. chr(10) gives a newline without a backslash passing
  // through the C++ and shell quoting.
  if (!run("cd " + kDir + " && rm -rf parts && /usr/bin/python3 -c \"\n"
           "import zipfile\n"
           "z=zipfile.ZipFile('parts-source.pptx')\n"
           "z.extractall('parts')\n"
           "open('parts.order','w').write(chr(10).join(z.namelist()))\n\""))
    return state.SkipWithError("unpacking failed");
  // Reading the order file and the unpacked parts back from disk is included in the peer's time.
  const std::string script =
      "cd " + kDir + " && /usr/bin/python3 -c \"\n"
      "import zipfile\n"
      "names=open('parts.order').read().split(chr(10))\n"
      "with zipfile.ZipFile('peer.pptx','w',zipfile.ZIP_STORED) as z:\n"
      "  for n in names: z.writestr(n, open('parts/'+n,'rb').read())\n\"";
  for (auto _ : state)
    if (!run(script)) return state.SkipWithError("python3 zipfile failed");
}

}  // namespace

BENCHMARK(BM_SaveExcelGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeerOpenpyxlWriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SavePowerPointSlides)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeerZipfileStored)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
