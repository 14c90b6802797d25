// Regex hot paths over a 64 MiB text against python3's re on bytes (/usr/bin/python3, timed
// inside its own process on the same text, so its start and the file read do not count):
// a literal search, '[a-z]+[0-9]' found all over the text, and REGEXREPLACE with g. Also
// hash_regex_count over a million keys, the first run composing every key and the second
// finding them cached. The searches report the bytes the tracked allocator saw them take.
// Hostile patterns whose retries multiply: `a*` ten times then b on a's, `.*` eight times then
// '=' on bytes without one, each on the short text that stalled the plain backtracker and on
// 64 KiB, against python3's re on the same pattern and text; and the plain backtracker
// (regex_exec_backtracking) on growing short texts, to show the growth the search no longer has.
// The FILES glob conditions share the regex atoms and sit here too: hostile globs against
// python3's fnmatch, and hostile REGEX conditions (files_regex_search), ours only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/io/glob_match.h"
#include "runtime/text/hash_regex.h"
#include "runtime/text/regex.h"
#include "runtime/text/regex_commands.h"

namespace {

constexpr size_t kTextBytes = 62u << 20;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr int kPeerSeconds = 30;        // a hostile case's peer
constexpr int kLongPeerSeconds = 600;   // a peer over the whole text
constexpr const char* kTextFile = "/tmp/orv_regex_bench.txt";
constexpr const char* kLiteral = "zzzz";  // only at the very end
constexpr const char* kClassRun = "[a-z]+[0-9]";

// Words of 1..8 letters a..p separated by spaces, one in 16 ending in a digit; the literal
// closes the text. The text stays below 64 MiB by enough that REGEXREPLACE's brackets
// around every match fit. Written once to kTextFile for the peer.
const std::string& bench_text() {
  static std::string text = [] {
    std::mt19937 rng(42);
    std::string t;
    t.reserve(kTextBytes);
    while (t.size() < kTextBytes - 16) {
      const int letters = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < letters; ++i) t += static_cast<char>('a' + rng() % 16);
      if (rng() % 16 == 0) t += static_cast<char>('0' + rng() % 10);
      t += ' ';
    }
    t += kLiteral;
    std::ofstream(kTextFile, std::ios::binary) << t;
    return t;
  }();
  return text;
}

void prepare_runtime() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  opt_set_base(0);
  frame_set_current(frame_new(nullptr));
  frame_set_count(1);
}

// Runs a python3 script that prints its own in-process seconds and one number, and reports
// them as the iteration's time and as the counter named counter. A script still running
// after limit_seconds is reported as an error (re and fnmatch backtrack too).
void time_python_script(benchmark::State& state, const std::string& script, int limit_seconds,
                        const char* counter) {
  const std::string command =
      std::string(kTimeout) + " " + std::to_string(limit_seconds) + " " + kPython + " " + script;
  for (auto _ : state) {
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
    state.counters[counter] = static_cast<double>(result);
  }
}

// Runs one python statement over the text (bound to t) and reports its in-process seconds.
void run_peer(benchmark::State& state, const std::string& statement) {
  bench_text();
  const std::string script = "/tmp/orv_regex_peer.py";
  std::ofstream(script) << "import re, time\n"
                        << "t = open('" << kTextFile << "', 'rb').read()\n"
                        << "s = time.perf_counter()\n"
                        << "r = " << statement << "\n"
                        << "print(time.perf_counter() - s, r)\n";
  time_python_script(state, script, kLongPeerSeconds, "result");
}

int64_t count_all_matches(const char* pattern) {
  CompiledRegex rx{};
  regex_compile(&rx, pattern, 1);
  const char* p = bench_text().c_str();
  int64_t n = 0;
  RegexSpan span{-1, -1};
  while (*p && regex_search(&rx, p, true, &span) == kRegexOk) {
    ++n;
    p += span.end > 0 ? span.end : 1;
  }
  regex_free(&rx);
  return n;
}

void BM_RegexLiteral(benchmark::State& state) {
  const std::string& text = bench_text();
  const uint64_t peak = mem_peak_bytes();
  const uint64_t used = mem_used_bytes();
  int32_t start = -1;
  int32_t end = -1;
  for (auto _ : state) benchmark::DoNotOptimize(regex_exec(kLiteral, 1, text.c_str(), &start, &end));
  state.counters["result"] = start;
  state.counters["bytes_allocated"] = static_cast<double>(mem_peak_bytes() - peak + mem_used_bytes() - used);
}
void BM_PeerLiteral(benchmark::State& state) { run_peer(state, "re.search(rb'zzzz', t).start()"); }

void BM_RegexClassRunAll(benchmark::State& state) {
  bench_text();
  const uint64_t peak = mem_peak_bytes();
  int64_t n = 0;
  for (auto _ : state) n = count_all_matches(kClassRun);
  state.counters["result"] = static_cast<double>(n);
  state.counters["bytes_allocated"] = static_cast<double>(mem_peak_bytes() - peak);
}
void BM_PeerClassRunAll(benchmark::State& state) {
  run_peer(state, "sum(1 for _ in re.finditer(rb'[a-z]+[0-9]', t, re.DOTALL))");
}

void BM_RegexReplaceGlobal(benchmark::State& state) {
  const std::string& text = bench_text();
  size_t length = 0;
  for (auto _ : state) {
    length = std::char_traits<char>::length(regex_replace(text.c_str(), kClassRun, "g", "[$0]"));
    temp_free_all();
  }
  state.counters["result"] = static_cast<double>(length);
}
void BM_PeerReplaceGlobal(benchmark::State& state) {
  run_peer(state, "len(re.sub(rb'[a-z]+[0-9]', rb'[\\g<0>]', t))");
}

// A million keys "k0000000".."k0999999"; the first run of an iteration composes every key,
// the second finds them cached in their entries.
void BM_HashRegexCount(benchmark::State& state) {
  prepare_runtime();
  const bool cached = state.range(0) == 1;
  double n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hash_clear(hash_find_or_create("bench"));
    char key[16];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(key, sizeof key, "k%07d", i);
      hash_set_number("bench", key, i);
    }
    if (cached) hash_regex_count("bench", "^k", "");
    state.ResumeTiming();
    n = hash_regex_count("bench", "5$", "");
  }
  state.counters["result"] = n;
}

// The hostile patterns and their texts, chosen by the benchmark argument: 0 and 1 are
// `a*` x 10 then 'b' on 30 a's and on 64 KiB of a's, 2 and 3 are `.*` x 8 then '=' on 60
// and on 64 KiB bytes without '='.
struct Hostile {
  std::string pattern;  // the same in python3's re
  std::string text;
};

Hostile hostile_case(int64_t which) {
  std::string stars;
  std::string dots;
  for (int i = 0; i < 10; ++i) stars += "a*";
  for (int i = 0; i < 8; ++i) dots += ".*";
  switch (which) {
    case 0: return {stars + "b", std::string(30, 'a')};
    case 1: return {stars + "b", std::string(65536, 'a')};
    case 2: return {dots + "=", std::string(60, 'x')};
    default: return {dots + "=", std::string(65536, 'x')};
  }
}

void BM_RegexHostile(benchmark::State& state) {
  const Hostile h = hostile_case(state.range(0));
  int status = 0;
  for (auto _ : state) {
    int32_t start = -1;
    int32_t end = -1;
    status = regex_exec(h.pattern.c_str(), 1, h.text.c_str(), &start, &end);
    benchmark::DoNotOptimize(end);
  }
  state.counters["status"] = status;
}

void BM_PeerHostile(benchmark::State& state) {
  const Hostile h = hostile_case(state.range(0));
  const std::string script = "/tmp/orv_regex_hostile.py";
  std::ofstream(script) << "import re, time\n"
                        << "p = re.compile(rb'" << h.pattern << "', re.DOTALL)\n"
                        << "t = b'" << h.text[0] << "' * " << h.text.size() << "\n"
                        << "s = time.perf_counter()\n"
                        << "r = p.search(t)\n"
                        << "print(time.perf_counter() - s, 0 if r else 1)\n";
  time_python_script(state, script, kPeerSeconds, "status");
}

// The plain backtracker on `a*` x 10 then 'b' against n a's: its time grows as n^11.
void BM_RegexPlainBacktrackerGrowth(benchmark::State& state) {
  const Hostile h = hostile_case(0);
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  int status = 0;
  for (auto _ : state) {
    int32_t start = -1;
    int32_t end = -1;
    status = regex_exec_backtracking(h.pattern.c_str(), 1, text.c_str(), &start, &end);
  }
  state.counters["status"] = status;
}

// FILES and DIRS glob conditions whose retries or "**/" variants multiply, chosen by the
// benchmark argument: 0 `*a` x 9 then `*b` on 60 a's; 1 the same x 40 on 4000 a's; 2 "**/"
// x 11 then x (34 bytes) on a 30-level path ending in y; 3 the same on "x". The peer,
// python3's fnmatch.fnmatchcase, runs 0 and 1, where no '/' makes its '*' the same as ours.
struct GlobCase {
  std::string pattern;
  std::string name;
};

// piece n times over.
std::string repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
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
  time_python_script(state, script, kPeerSeconds, "match");
}

// FILES and DIRS REGEX conditions whose quantifier choices multiply, chosen by the benchmark
// argument: 0 `a*` x 10 then b on 60 a's; 1 the same on 4000 a's; 2 `[a-c]*` x 40 then x on
// 4000 a's; 3 `.*` x 12 then '=' on 60 a's, ignoring case.
struct FilesRegexCase {
  std::string pattern;
  std::string name;
  const char* options;
};

FilesRegexCase files_regex_case(int64_t which) {
  switch (which) {
    case 0: return {repeat("a*", 10) + "b", std::string(60, 'a'), ""};
    case 1: return {repeat("a*", 10) + "b", std::string(4000, 'a'), ""};
    case 2: return {repeat("[a-c]*", 40) + "x", std::string(4000, 'a'), ""};
    default: return {repeat(".*", 12) + "=", std::string(60, 'a'), "i"};
  }
}

void BM_FilesRegexHostile(benchmark::State& state) {
  const FilesRegexCase c = files_regex_case(state.range(0));
  bool match = false;
  for (auto _ : state) {
    match = files_regex_search(c.pattern.c_str(), c.options, c.name.c_str());
    benchmark::DoNotOptimize(match);
  }
  state.counters["match"] = match;
}

BENCHMARK(BM_RegexLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerLiteral)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RegexClassRunAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerClassRunAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RegexReplaceGlobal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerReplaceGlobal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_HashRegexCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_RegexPlainBacktrackerGrowth)->Arg(12)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GlobHostile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilesRegexHostile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerFnmatch)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
