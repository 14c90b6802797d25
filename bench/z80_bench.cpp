// Assembler speed on a generated program of 10,000 labels and 60,000 output bytes (every
// label referenced forward and backward). Run without arguments for Google Benchmark;
// "--write-source FILE" writes the source for a peer assembler and "--assemble FILE [OUT]"
// assembles a file once (writing the bytes to OUT), so that hyperfine can time both as
// whole commands and cmp can check that they agree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/z80/assembler.h"

namespace {

constexpr int kLabels = 10000;

// Each label carries 6 bytes: LD HL,<a later label> and JP <an earlier label>.
std::string make_source() {
  std::string s;
  char line[96];
  for (int i = 0; i < kLabels; i++) {
    std::snprintf(line, sizeof line, "L%05d:\tLD HL,L%05d\n\tJP L%05d\n", i, (i * 7919 + 13) % kLabels,
                  (i * 104729 + 7) % kLabels);
    s += line;
  }
  return s;
}

bool assemble(const std::string& source, int64_t* bytes, const char* out_path = nullptr) {
  AsmContext ctx;
  asm_context_init(&ctx, 0, 0, 0);
  bool ok = asm_run_passes(&ctx, source.data(), static_cast<int64_t>(source.size()));
  *bytes = ctx.outputLength;
  if (ok && out_path) {
    FILE* f = std::fopen(out_path, "wb");
    ok = f && std::fwrite(ctx.output, 1, static_cast<size_t>(ctx.outputLength), f) == static_cast<size_t>(ctx.outputLength);
    if (f) ok = std::fclose(f) == 0 && ok;
  }
  asm_context_free(&ctx);
  return ok;
}

void BM_Assemble10000Labels(benchmark::State& state) {
  std::string source = make_source();
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!assemble(source, &bytes)) state.SkipWithError("assembly failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
  state.counters["outputBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Assemble10000Labels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-source") == 0) {
    FILE* f = std::fopen(argv[2], "wb");
    std::string s = make_source();
    bool ok = f && std::fwrite(s.data(), 1, s.size(), f) == s.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--assemble") == 0) {
    std::string s;
    FILE* f = std::fopen(argv[2], "rb");
    if (!f) return 1;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    int64_t bytes = 0;
    return assemble(s, &bytes, argc == 4 ? argv[3] : nullptr) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
