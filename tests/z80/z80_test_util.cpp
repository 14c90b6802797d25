/*
 * Runs the assembler on a source string and copies its results out of the assembler's context into
 * a record that stays valid after the context is freed, and formats bytes as text.
 */
#include "tests/z80/z80_test_util.h"

#include <cstdio>

#include "runtime/z80/assembler.h"

namespace z80test {

const char* const kPelvoxLoader =
    "  LD HL,CHAR_DATA\n"
    "  LD DE,$D000\n"
    "  LD BC,1000\n"
    "  LDIR\n"
    "  ' 1回目のLDIR後、HLは直後のカラーアトリビュートを指す\n"
    "  LD DE,$D800\n"
    "  LD BC,1000\n"
    "  LDIR\n"
    "  JP $00AD ' 00ADのホットスタートへジャンプ\n"
    "CHAR_DATA:";

AsmOutcome assemble(const std::string& source, int32_t origin, int32_t fill) {
  AsmContext ctx;
  asm_context_init(&ctx, origin, origin, fill);
  AsmOutcome r;
  r.ok = asm_run_passes(&ctx, source.data(), static_cast<int64_t>(source.size()));
  // Only a successful run fills bytes; the message, the counts and the symbols are copied either
  // way.
  if (r.ok && ctx.outputLength > 0) r.bytes.assign(reinterpret_cast<const char*>(ctx.output), static_cast<size_t>(ctx.outputLength));
  r.message = ctx.firstMessage;
  r.errorCount = ctx.errorCount;
  r.segmentEnd = ctx.segmentEnd;
  r.executionAddress = ctx.executionAddress;
  for (int32_t i = 0; i < ctx.symbolCount; i++) {
    if (ctx.symbols[i].defined) r.symbols.emplace_back(ctx.symbols[i].name, ctx.symbols[i].value);
  }
  asm_context_free(&ctx);
  return r;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // Reading as unsigned char keeps 0x80 as "80"; a negative char would reach %02X as FFFFFF80.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace z80test
