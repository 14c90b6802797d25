// Structured documents against named peers in the same run: READJSON of a 64 MiB document
// (peers: /usr/bin/python3's json.load of the same file, /usr/bin/jq . > /dev/null), and
// SAVEJSON of a 1,000,000-key hash (peer: /usr/bin/jq reading the same document and writing
// it out pretty-printed to a file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/docread/readjson.h"
#include "runtime/docwrite/structout.h"

namespace {

const char kJsonPath[] = "/tmp/orv_structured_bench.json";
const char kSavedPath[] = "/tmp/orv_structured_bench_saved.json";
const char kJqOutPath[] = "/tmp/orv_structured_bench_jq.json";
constexpr size_t kDocumentBytes = 64u << 20;

void prepare_runtime_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
}

// An array of records (numbers, strings with escapes, booleans, nested arrays) just under
// 64 MiB.
const std::string& json_file() {
  static std::string path;
  if (!path.empty()) return path;
  std::ofstream out(kJsonPath, std::ios::binary);
  size_t written = 1;
  out << "[";
  for (long i = 0;; ++i) {
    std::string record = std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) +
                         ",\"name\":\"item \\\"" + std::to_string(i * 7) + "\\\" \\u00e9\",\"price\":" +
                         std::to_string(i % 1000) + ".25,\"ok\":" + (i % 2 ? "true" : "false") +
                         ",\"tags\":[\"a\",\"b\",null]}";
    if (written + record.size() + 1 > kDocumentBytes) break;
    out << record;
    written += record.size();
  }
  out << "]";
  path = kJsonPath;
  return path;
}

void BM_ReadJson64MiB(benchmark::State& state) {
  prepare_runtime_once();
  const std::string& path = json_file();
  for (auto _ : state) cmd_read_structured("doc", "JSON", path.c_str(), "path");
  state.counters["keys"] = hash_find("doc")->entry_count;
  hash_clear_by_name("doc");
}
void BM_PeerPythonJsonLoad(benchmark::State& state) {
  std::string command = "/usr/bin/python3 -c \"import json; json.load(open('" + json_file() + "'))\"";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("python3 json failed");
  }
}
void BM_PeerJqRead(benchmark::State& state) {
  std::string command = "/usr/bin/jq . " + json_file() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("jq failed");
  }
}
BENCHMARK(BM_ReadJson64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerPythonJsonLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hash of exactly 1,000,000 keys: an object of 499,999 numbered members, each with its
// "#type" and value, plus the root's "#type" and one more member's type.
void fill_million_keys() {
  hash_clear_by_name("big");
  hash_set_string("big", "#type", "object");
  char key[64];
  for (int i = 0; i < 499999; ++i) {
    std::snprintf(key, sizeof key, "m%d.#type", i);
    hash_set_string("big", key, i % 2 ? "number" : "string");
    std::snprintf(key, sizeof key, "m%d", i);
    if (i % 2) {
      hash_set_number("big", key, i * 0.5);
    } else {
      hash_set_string("big", key, "text value");
    }
  }
  hash_set_string("big", "last.#type", "null");
}

void BM_SaveJsonMillionKeys(benchmark::State& state) {
  prepare_runtime_once();
  fill_million_keys();
  if (hash_find("big")->entry_count != 1000000) state.SkipWithError("wrong key count");
  for (auto _ : state) cmd_save_structured("JSON", kSavedPath, "big", "", 0, 1);
}
void BM_PeerJqWrite(benchmark::State& state) {
  // jq reads the document SAVEJSON wrote and writes it again, pretty-printed, to a file.
  std::string command = std::string("/usr/bin/jq . ") + kSavedPath + " > " + kJqOutPath;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("jq failed");
  }
}
BENCHMARK(BM_SaveJsonMillionKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
