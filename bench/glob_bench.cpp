// FILES and DIRS glob conditions on patterns whose retries or "**/" variants multiply,
// against python3's fnmatch.fnmatchcase on the same pattern and name where its language is
// the same (no '/' in the name, so its '*' taking '/' makes no difference). Cases, chosen by
// the benchmark argument: 0 `*a` x 9 then `*b` on 60 a's; 1 the same x 40 on 4000 a's; 2
// "**/" x 11 then x (34 bytes) on a 30-level path ending in y; 3 the same on "x".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/io/glob_match.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr int kPeerSeconds = 30;

struct GlobCase {
  std::string pattern;
  std::string name;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

GlobCase glob_case(int64_t which) {
  switch (which) {
    case 0: return {repeat("*a", 9) + "*b", std::string(60, 'a')};
    case 1: return {repeat("*a", 40) + "*b", std::string(4000, 'a')};
    case 2: return {repeat("**/", 11) + "x", repeat("d/", 30) + "y"};
    default: return {repeat("**/", 11) + "x", "x"};
  }
}

void BM_GlobHostile(benchmark::State& state) {
  const GlobCase c = glob_case(state.range(0));
  bool match = false;
  for (auto _ : state) {
    match = files_glob_match_variants(c.pattern.c_str(), c.name.c_str());
    benchmark::DoNotOptimize(match);
  }
  state.counters["match"] = match;
}

void BM_PeerFnmatch(benchmark::State& state) {
  const GlobCase c = glob_case(state.range(0));
  const std::string script = "/tmp/orv_glob_peer.py";
  std::ofstream(script) << "import fnmatch, time\n"
                        << "p = '" << c.pattern << "'\n"
                        << "n = '" << c.name[0] << "' * " << c.name.size() << "\n"
                        << "fnmatch.fnmatchcase('', p)\n"  // the translated pattern is cached
                        << "s = time.perf_counter()\n"
                        << "r = fnmatch.fnmatchcase(n, p)\n"
                        << "print(time.perf_counter() - s, 1 if r else 0)\n";
  for (auto _ : state) {
    const std::string command = std::string(kTimeout) + " " + std::to_string(kPeerSeconds) + " " + kPython + " " + script;
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    long long result = 0;
    if (!pipe || std::fscanf(pipe, "%lf %lld", &seconds, &result) != 2) {
      if (pipe) pclose(pipe);
      state.SkipWithError("python3 peer failed or ran past its time limit");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
    state.counters["match"] = static_cast<double>(result);
  }
}

BENCHMARK(BM_GlobHostile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerFnmatch)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
