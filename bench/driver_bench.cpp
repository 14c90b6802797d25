// Statements per second of the statement loop (interrupt poll, temporaries freed, table
// dispatch) on a tight numeric loop that reads and writes scalars by name, against the
// same loop written directly in C++ over a name-keyed std::unordered_map (an
// interpreter-style peer without a driver). Items/s = statements per second.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/program.h"

namespace {

constexpr int32_t kPasses = 100000;
const ProgramSite kSite = {"/bench/loop.bas", "loop.bas", "/bench"};

// 10 I = 0 : S = 0
// 20 I = I + 1 : S = S + I * 2      (one statement per pass through 20..30)
// 30 IF I < kPasses THEN 20
// 40 END
const StatementDef kLoop[] = {
    {10, +[] {
       rt_statement_enter(10);
       var_set_number("I", 0);
       var_set_number("S", 0);
     }},
    {20, +[] {
       rt_statement_enter(20);
       var_set_number("I", var_get_number("I") + 1);
       var_set_number("S", var_get_number("S") + var_get_number("I") * 2);
     }},
    {30, +[] {
       rt_statement_enter(30);
       program_goto(rt_truth(rt_less(var_get_number("I"), kPasses)) ? 20 : 40);
     }},
    {40, +[] {
       rt_statement_enter(40);
       program_end();
     }},
};
const ProgramDef kProgram = {kSite, kLoop, 4};

void ensure_started() {
  static bool started = false;
  if (started) return;
  started = true;
  static char arg0[] = "driver_bench";
  static char* argv[] = {arg0, nullptr};
  static const StatementDef nothing[] = {{1, +[] { rt_statement_enter(1); }}};
  rt_program_run(ProgramDef{kSite, nothing, 1}, 1, argv);
}

void BM_DriverLoop(benchmark::State& state) {
  ensure_started();
  uint64_t peak_before = 0;
  for (auto _ : state) {
    rt_program_execute(kProgram);
    if (peak_before == 0) peak_before = mem_peak_bytes();
  }
  benchmark::DoNotOptimize(var_get_number("S"));
  // Every pass runs statements 20 and 30; the first and last add two.
  state.SetItemsProcessed(state.iterations() * (2 * static_cast<int64_t>(kPasses) + 2));
  state.counters["peak_growth_bytes"] = static_cast<double>(mem_peak_bytes() - peak_before);
}
BENCHMARK(BM_DriverLoop)->Unit(benchmark::kMillisecond);

void BM_PeerMapLoop(benchmark::State& state) {
  std::unordered_map<std::string, double> vars;
  for (auto _ : state) {
    vars["I"] = 0;
    vars["S"] = 0;
    for (;;) {
      vars["I"] = vars["I"] + 1;
      vars["S"] = vars["S"] + vars["I"] * 2;
      if (!(vars["I"] < kPasses)) break;
    }
    benchmark::DoNotOptimize(vars["S"]);
  }
  state.SetItemsProcessed(state.iterations() * (2 * static_cast<int64_t>(kPasses) + 2));
}
BENCHMARK(BM_PeerMapLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
