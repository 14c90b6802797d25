// The fatal-error routine: the bilingual report line (English half, Japanese half, caller
// chain), the subsystems' releases of reader state, stderr and "__BASIC_ERROR.log" with the
// environment block, the notice flush and exit code 1.
#include "runtime/core/errors.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/core_messages.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/memory_dump.h"
#include "runtime/core/module.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/startup.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/wide_text.h"
#include "runtime/platform/system.h"

namespace {

constexpr size_t kEnglishBytes = 8192;  // English half: at most 8191 bytes
constexpr size_t kChainBytes = 4096;    // caller chain: at most 4095 bytes
// An English half of 8191 bytes and a chain of 4095 already take 12286 of these 12287, so with
// long parts snprintf cuts the end of the line.
constexpr size_t kReportBytes = 12288;  // report line: at most 12287 bytes
// No further GOSUB entry is started once the chain holds 4064 bytes (4064 + 32 = 4096).
constexpr size_t kGosubChainReserve = 32;
constexpr size_t kFormatBytes = 8192;

std::atomic<int> g_exiting{0};
// Never lowered, because rt_raise_error does not return: 1 is an ordinary error, 2 an error raised
// while reporting it, and 3 ends the process without another report.
int g_raise_depth = 0;

// Appends one formatted piece to the chain buffer. Returns false when the walk must stop
// (formatting error, or the piece did not fit: the buffer is then cut at its last byte).
bool chain_piece(char* chain, size_t* len, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool chain_piece(char* chain, size_t* len, const char* format, ...) {
  size_t room = kChainBytes - *len;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(chain + *len, room, format, ap);
  va_end(ap);
  chain[kChainBytes - 1] = 0;
  if (n < 0) {
    // Cuts off whatever the failed call left behind and keeps the pieces before it.
    chain[*len] = 0;
    return false;
  }
  // vsnprintf returns the full length without the terminator, so n equal to room is already too
  // long: with 4000 bytes used, room is 96 and a piece of 96 bytes loses its last one.
  if (static_cast<size_t>(n) >= room) {
    *len = kChainBytes - 1;
    return false;
  }
  *len += static_cast<size_t>(n);
  return true;
}

// Lists the calling lines from the current frame outwards, then the pending GOSUB calls, newest
// first. Entries without a positive line are skipped.
void build_caller_chain(char* chain) {
  size_t len = 0;
  chain[0] = 0;
  for (VarFrame* f = frame_current(); f; f = f->outer) {
    if (f->caller_line <= 0) continue;
    int32_t line = f->caller_line;
    const char* path = f->caller_source;
    // Without a recorded source, caller_line is looked up as a statement number, which can replace
    // both the line and the path.
    if (!path || !path[0]) rt_line_of_statement(f->caller_line, &line, &path);
    bool ok = (path && path[0])
                  ? chain_piece(chain, &len, kCoreLogCaller, path, line, path, line)
                  : chain_piece(chain, &len, kCoreLogCallerLine, line, line);
    // This leaves only the frame walk. After a cut, len is 4095, so the reserve test below also
    // stops the GOSUB walk at its first step.
    if (!ok) break;
  }
  const GosubStack* g = gosub_stack();
  if (!g) return;
  int32_t depth = g->depth;
  // Capped before it serves as an index, so the walk starts at kGosubMaxDepth - 1 at the highest.
  if (depth > kGosubMaxDepth) depth = kGosubMaxDepth;
  for (int32_t i = depth - 1; i >= 0; --i) {
    if (len + kGosubChainReserve >= kChainBytes) break;
    int32_t line = g->caller_line[i];
    if (line <= 0) continue;
    const char* path = g->caller_source[i];
    bool ok = (path && path[0]) ? chain_piece(chain, &len, kCoreLogGosubCaller, path, line, path, line)
                                : chain_piece(chain, &len, kCoreLogGosubCallerLine, line, line);
    if (!ok) break;
  }
}

void write_environment_block() {
  const RuntimeEnvironment* env = rt_environment();
  char cwd[kEnvPathText];
  // If the working directory cannot be read, its field stays empty and the rest of the block is
  // still logged.
  if (!rt_current_directory(cwd, sizeof cwd)) cwd[0] = 0;
  log_printf(kLogBasicError, kCoreLogEnvironment,
             rt_environment_report(), env->os_name, env->os_version, env->architecture, env->exe_dir, cwd,
             static_cast<unsigned long long>(mem_used_bytes()), static_cast<unsigned long long>(mem_peak_bytes()),
             static_cast<unsigned long long>(mem_limit_bytes()), opt_code(kOptMemoryDump) ? "ON" : "OFF",
             mem_dump_directory());
}

}  // namespace

const char* rt_split_bilingual(const char* text) {
  if (!text) return nullptr;
  // The bracketed form wins even when a plain separator stands earlier in the text.
  if (const char* p = std::strstr(text, " / 【")) return p;
  // A slash within the English half is passed over unless a non-ASCII byte follows it: in "A / B /
  // 日本" the first separator is followed by B, so the second one is returned.
  for (const char* p = std::strstr(text, " / "); p; p = std::strstr(p + 1, " / ")) {
    if (static_cast<unsigned char>(p[3]) >= 0x80) return p;
  }
  return nullptr;
}

const char* rt_japanese_for(const char* text) {
  if (!text) return kCoreMsgUnknownJa;
  const char* japanese = modules_japanese_for(text);
  return japanese ? japanese : kCoreMsgDefaultJa;
}

void rt_format_fatal_report(const char* message, char* report, size_t report_size) {
  if (!message) message = kCoreMsgUnknown;
  char english[kEnglishBytes];
  const char* japanese;
  if (const char* sep = rt_split_bilingual(message)) {
    size_t n = static_cast<size_t>(sep - message);
    if (n > kEnglishBytes - 1) n = kEnglishBytes - 1;
    std::memcpy(english, message, n);
    english[n] = 0;
    // Steps over the three bytes of the separator. The Japanese half is not copied, so message
    // must stay alive until the snprintf below.
    japanese = sep + 3;
  } else {
    size_t n = std::strlen(message);
    if (n > kEnglishBytes - 1) n = kEnglishBytes - 1;
    std::memcpy(english, message, n);
    english[n] = 0;
    japanese = rt_japanese_for(message);
  }
  const char* path = rt_source_path;
  int32_t line = rt_basic_line;
  if (!path || !path[0]) rt_line_of_statement(rt_basic_line, &line, &path);
  static char chain[kChainBytes];
  build_caller_chain(chain);
  if (path && path[0]) {
    std::snprintf(report, report_size, kCoreLogReport, path, line, english, japanese, chain);
  } else {
    std::snprintf(report, report_size, kCoreLogReportNoPath, line, english, japanese, chain);
  }
}

void rt_raise_error(const char* message) {
  static char report[kReportBytes];
  ++g_raise_depth;
  if (g_raise_depth > 2) {
    // A fatal error inside the report of a fatal error inside a report: stop here.
    std::fputs(kCoreMsgReportReentered, stderr);
    plat_exit_now(1);
  }
  rt_format_fatal_report(message, report, sizeof report);
  // The report is complete in its own buffer by now, so printing it needs nothing that the
  // releases free.
  modules_run_fatal_releases();
  std::fprintf(stderr, "%s\n", report);
  std::fflush(stderr);
  log_append(kLogBasicError, report);
  write_environment_block();
  log_flush_all_repeats();
  rt_exit_process(1);
}

void rt_raise_errorf(const char* format, ...) {
  char buf[kFormatBytes];
  // Stays an empty message when format is null or formatting fails. The buffer may live on the
  // stack because rt_raise_error does not return.
  buf[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) buf[0] = 0;
  }
  rt_raise_error(buf);
}

void rt_exit_process(int code) {
  // exit() from inside an exit handler is undefined: once the handlers run, end at once.
  if (g_exiting.exchange(1) != 0) plat_exit_now(code);
  std::fflush(nullptr);
  std::exit(code);
}

int rt_process_is_exiting() { return g_exiting.load(); }
// Sets the flag without ending the process; a later rt_exit_process then skips exit() and goes
// straight to plat_exit_now.
void rt_mark_process_exiting() { g_exiting.store(1); }
