// The Excel readers against named peers in the same run: READEXCELDATA of a 1,000,000-cell
// sheet (key style 1, value mode 2), first read (caches emptied) and cached read, against
// /usr/bin/python3 with openpyxl in read-only mode putting every value into a dict keyed by
// cell name; READEXCELSTYLE of one attribute over a 100 x 100 range against openpyxl
// reading the same attribute of the same cells. The workbook is written by openpyxl.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/docread/xlsx_sheet.h"
#include "runtime/docread/xlsx_style.h"
#include "runtime/docread/xlsx_workbook.h"

namespace {

// The path is pasted into Python string literals between single quotes, inside a shell argument
// between double quotes, so it must contain neither kind of quote.
const char kBookPath[] = "/tmp/orv_xlsx_bench.xlsx";

// The static flag makes calls after the first return at once, so each benchmark that uses the
// runtime can call this itself and still run alone under a filter. The commands need the current
// frame set here.
void prepare_runtime_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
}

// 100,000 rows of 10 cells (numbers, shared strings, booleans), every second row's first
// cell bold with a fill.
const char* book() {
  // Set only after the script succeeds, so a failed write is tried again by the next benchmark,
  // while a good workbook is written once per process and replaces one left by an earlier run.
  static bool made = false;
  if (made) return kBookPath;
  // Columns c = 0, 3, 6, 9 hold numbers (row 1 starts with 10.25), c = 1, 4, 7 one of 500
  // repeating words, and c = 2, 5, 8 booleans. The bold and fill go to odd rows 1 to 99 and
  // columns 1, 4, ... 100, which reaches past the ten data columns: M1 is styled but has no value.
  std::string command = std::string("/usr/bin/python3 -c \"import openpyxl\n"
                                    "from openpyxl.styles import Font, PatternFill\n"
                                    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'\n"
                                    "for r in range(1, 100001):\n"
                                    "  ws.append([r * 10 + c + 0.25 if c % 3 == 0 else ('word%d' % (r % 500) if c % 3 == 1 else r % 2 == 0) for c in range(10)])\n"
                                    "bold = Font(bold=True); fill = PatternFill('solid', fgColor='FFFF00')\n"
                                    "for r in range(1, 101, 2):\n"
                                    "  for c in range(1, 101, 3):\n"
                                    "    cell = ws.cell(row=r, column=c); cell.font = bold; cell.fill = fill\n"
                                    "wb.save('") +
                        kBookPath + "')\"";
  if (std::system(command.c_str()) != 0) return nullptr;
  made = true;
  return kBookPath;
}

void BM_ReadExcelDataFirst(benchmark::State& state) {
  prepare_runtime_once();
  const char* path = book();
  if (path == nullptr) return state.SkipWithError("openpyxl could not write the workbook");
  for (auto _ : state) {
    // Both caches are emptied outside the timing, before each pass; leaving either filled would
    // let the second pass reuse work of the first.
    state.PauseTiming();
    excel_sheet_cache_free();
    excel_archive_free();
    state.ResumeTiming();
    readexceldata_path_sheet_name(path, "cells", "Data", "cols", "rows", 1, 2);
  }
  // 100,000 rows of 10 values give 1,000,000. A lower bound passes whether or not the reader also
  // stores the styled cells without a value.
  if (hash_count("cells") < 1000000) state.SkipWithError("wrong cell count");
  hash_clear_by_name("cells");
}
void BM_ReadExcelDataCached(benchmark::State& state) {
  prepare_runtime_once();
  const char* path = book();
  if (path == nullptr) return state.SkipWithError("openpyxl could not write the workbook");
  // This untimed read fills the caches, so the first timed pass is already a cached one, even when
  // this benchmark runs alone.
  readexceldata_path_sheet_name(path, "cells", "Data", "cols", "rows", 1, 2);
  for (auto _ : state) readexceldata_path_sheet_name(path, "cells", "Data", "cols", "rows", 1, 2);
  if (hash_count("cells") < 1000000) state.SkipWithError("wrong cell count");
  hash_clear_by_name("cells");
}
// Each pass starts a new interpreter, so its start, the import and the load are all timed. The
// work happens in a child process, so compare wall time: the CPU column counts this process only.
// A failed assert gives a non-zero exit status, which becomes the benchmark's error.
void BM_PeerOpenpyxlReadOnly(benchmark::State& state) {
  const char* path = book();
  if (path == nullptr) return state.SkipWithError("openpyxl could not write the workbook");
  std::string command = std::string("/usr/bin/python3 -c \"import openpyxl\n"
                                    "wb = openpyxl.load_workbook('") +
                        path +
                        "', read_only=True, data_only=True)\nd = {}\n"
                        "for row in wb['Data'].iter_rows():\n  for c in row:\n"
                        "    if c.value is not None: d[c.coordinate] = c.value\n"
                        "assert len(d) >= 1000000\"";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("openpyxl failed");
  }
}
BENCHMARK(BM_ReadExcelDataFirst)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadExcelDataCached)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerOpenpyxlReadOnly)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadExcelStyleRange(benchmark::State& state) {
  prepare_runtime_once();
  const char* path = book();
  if (path == nullptr) return state.SkipWithError("openpyxl could not write the workbook");
  for (auto _ : state) readexcelstyle_hash_path_sheet_name("styles", path, "Data", "A1:CV100", "bold");
  // 50 odd rows times 34 columns (1, 4, ... 100) is 1,700 bold cells. The test is exact, so
  // entries for cells that are not bold would fail it too. Changing the styling loops in book()
  // means changing this number and the peer's assert.
  if (hash_count("styles") != 50 * 34) state.SkipWithError("wrong bold count");
  hash_clear_by_name("styles");
}
// The workbook is loaded in full here, without read-only mode, and again on every pass, whereas
// the benchmark above does not empty the runtime's caches between its passes.
void BM_PeerOpenpyxlStyleRange(benchmark::State& state) {
  const char* path = book();
  if (path == nullptr) return state.SkipWithError("openpyxl could not write the workbook");
  std::string command = std::string("/usr/bin/python3 -c \"import openpyxl\n"
                                    "wb = openpyxl.load_workbook('") +
                        path +
                        "')\nws = wb['Data']\nd = {}\n"
                        "for row in ws['A1:CV100']:\n  for c in row:\n"
                        "    if c.font.b: d[c.coordinate] = '-1'\n"
                        "assert len(d) == 1700\"";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("openpyxl failed");
  }
}
BENCHMARK(BM_ReadExcelStyleRange)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerOpenpyxlStyleRange)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
