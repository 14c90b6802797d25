// Fuzz target for the Z80 assembler: arbitrary bytes as source text, first through the
// three passes on a bare context (sizing, equates, emit), then through ASSEMBLE into an
// array, alternating the overwrite and append modes so kept bytes take part. Logging is
// switched off once, so no run writes a file.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds of tests/fixtures/z80 and committed crash files run that way
// as ctest tests).
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/z80/assemble_command.h"
#include "runtime/z80/assembler.h"
#include "fuzz_runtime.h"

namespace {

constexpr int32_t kFuzzOrigin = 0x1200;
constexpr int32_t kFuzzFill = 0xFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_prepare_runtime_once(false);
  // The passes take a length and may see NUL bytes; ASSEMBLE takes a NUL-terminated text.
  const std::string source(reinterpret_cast<const char*>(data), size);

  AsmContext ctx;
  asm_context_init(&ctx, kFuzzOrigin, kFuzzOrigin, kFuzzFill);
  asm_run_passes(&ctx, source.data(), static_cast<int64_t>(source.size()));
  asm_context_free(&ctx);

  const char* mode = (size % 2 == 0) ? nullptr : "APPEND";
  cmd_assemble("fuzzResult", "Z80", "fuzzBytes", kFuzzOrigin, source.c_str(), mode, nullptr);
  temp_free_all();
  return 0;
}
