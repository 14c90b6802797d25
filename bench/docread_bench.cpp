// Document readers against named peers in the same run: READCSV of a 1,000,000-cell file of
// about 60 MiB (peer: /usr/bin/python3's csv module reading the same file into a dict keyed
// by position, numbers converted), CP932 to UTF-8 of about 40 MiB of Japanese text (peer:
// /usr/bin/iconv -f CP932 -t UTF-8 of the same file), and staging N keys in a read
// transaction (amortised constant per key).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/docread/input_decoding.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readcsv.h"

namespace {

const char kCsvPath[] = "/tmp/orv_docread_bench.csv";
const char kCp932Path[] = "/tmp/orv_docread_bench.cp932";

void prepare_runtime_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
}

// 100,000 rows of 10 cells: numbers, plain words and quoted texts with commas, ~60 MiB.
const std::string& csv_file() {
  static std::string path;
  if (!path.empty()) return path;
  std::ofstream out(kCsvPath, std::ios::binary);
  std::string filler(40, 'w');
  for (int r = 0; r < 100000; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 3 == 0) {
        out << r * 10 + c << ".25";
      } else if (c % 3 == 1) {
        out << "word" << filler << c;
      } else {
        out << "\"quoted, \"\"text\"\" " << filler << r << "\"";
      }
      out << (c < 9 ? "," : "\r\n");
    }
  }
  path = kCsvPath;
  return path;
}

// Japanese text with ASCII between, whose UTF-8 form stays under 64 MiB.
const std::string& cp932_file() {
  static std::string path;
  if (!path.empty()) return path;
  const std::string unit = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x81\x42 text 123 \xB6\xC0\xB6\xC5\n";
  std::ofstream out(kCp932Path, std::ios::binary);
  for (size_t written = 0; written + unit.size() <= (40u << 20); written += unit.size()) out << unit;
  path = kCp932Path;
  return path;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ReadCsvMillionCells(benchmark::State& state) {
  prepare_runtime_once();
  const std::string& path = csv_file();
  for (auto _ : state) {
    cmd_readcsv(path.c_str(), 0, "table", "hash", ",", 0, 0, "", "cols", "rows", "READCSV");
  }
  if (hash_count("table") != 1000000) state.SkipWithError("wrong cell count");
  hash_clear_by_name("table");
}
void BM_PeerPythonCsv(benchmark::State& state) {
  const std::string& path = csv_file();
  // The same work as ours: every cell keyed by its position, numbers converted.
  std::string command = "/usr/bin/python3 -c \"import csv\nd = {}\ni = 0\nwith open('" + path +
                        "', newline='') as f:\n  for row in csv.reader(f):\n    for c in row:\n      i += 1\n"
                        "      try:\n        v = float(c)\n      except ValueError:\n        v = c\n"
                        "      d[str(i)] = v\nassert i == 1000000\"";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("python3 csv failed");
  }
}
BENCHMARK(BM_ReadCsvMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerPythonCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeCp932(benchmark::State& state) {
  prepare_runtime_once();
  std::string bytes = read_all(cp932_file());
  for (auto _ : state) {
    read_tx_begin();
    DecodedText out;
    if (!input_decode_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "cp932", kScanNone, &out)) {
      state.SkipWithError(out.error);
    }
    read_tx_pop();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
void BM_PeerIconvCp932(benchmark::State& state) {
  std::string command = "/usr/bin/iconv -f CP932 -t UTF-8 " + cp932_file() + " > /dev/null";
  int64_t size = static_cast<int64_t>(read_all(cp932_file()).size());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("iconv failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeerIconvCp932)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StagingKeys(benchmark::State& state) {
  prepare_runtime_once();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    read_tx_begin();
    char key[32];
    for (int64_t i = 0; i < n; ++i) {
      std::snprintf(key, sizeof key, "%lld", static_cast<long long>(i));
      read_tx_set_string("staged", key, "value");
    }
    read_tx_pop();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_StagingKeys)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
