// The fatal-error routine: the bilingual report line (English half, Japanese half, caller
// chain), the release of reader state, stderr and "__BASIC_ERROR.log" with the
// environment block, the notice flush and exit code 1.
#include "runtime/core/errors.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/exit_handlers.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/memory_dump.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/startup.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/wide_text.h"
#include "runtime/docread/read_tx.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/input_statement.h"
#include "runtime/numeric/bytearrays.h"
#include "runtime/platform/system.h"

namespace {

constexpr size_t kEnglishBytes = 8192;  // English half: at most 8191 bytes
constexpr size_t kChainBytes = 4096;    // caller chain: at most 4095 bytes
constexpr size_t kReportBytes = 12288;  // report line: at most 12287 bytes
constexpr size_t kGosubChainReserve = 32;
constexpr size_t kFormatBytes = 8192;
constexpr char kErrorLog[] = "__BASIC_ERROR.log";
constexpr char kUnknownMessage[] = "Unknown runtime error";
constexpr char kDefaultJapanese[] = "【実行時エラー】処理を継続できません。";
constexpr char kNoMessageJapanese[] = "【実行時エラー】不明なエラーが発生しました。";

struct JapaneseRow {
  const char* keys[2];
  const char* japanese;
};

// Tried in order; the first row with a key occurring in the message wins.
const JapaneseRow kJapaneseTable[] = {
    {{"DATATEXT blocks can only be READ into a string scalar variable", nullptr},
     "【DATATEXT】DATATEXT は文字列変数にしか READ できません。"},
    {{"Type Mismatch", "READ type mismatch"}, "【型不一致】数値変数に不正な型のデータが指定されました。"},
    {{"SWAP type mismatch", nullptr}, "【型不一致】数値変数に不正な型のデータが指定されました。"},
    {{"Array index out of bounds", nullptr}, "【配列範囲外】配列の有効範囲を超える添字が指定されました。"},
    {{"Division by zero", nullptr}, "【ゼロ除算】0 で割ることはできません。"},
    {{"Modulo by zero", nullptr}, "【ゼロ剰余】0 で剰余を求めることはできません。"},
    {{"READ past end of DATA", nullptr}, "【DATA終端】READ が DATA の終端を超えました。"},
    {{"READ hash requires key/value pairs", nullptr},
     "【DATA形式エラー】ハッシュ読み込みにはキーと値のペアが必要です。"},
    {{"String value not found", nullptr}, "【文字列未定義】指定された文字列変数に値がありません。"},
    {{"Could not open input file", nullptr}, "【ファイルエラー】入力ファイルを開けませんでした。"},
    {{"READBIN size limit exceeded", nullptr}, "【READBIN上限】読み込みサイズが上限を超えました。"},
    {{"DATATEXT invalid UTF-8", nullptr}, "【DATATEXT】DATATEXT に不正な UTF-8 データがあります。"},
    {{"DATATEXT invalid control character", nullptr},
     "【DATATEXT】DATATEXT に使用できない制御文字が含まれています。"},
    {{"DATATEXT expanded size exceeds limit", nullptr}, "【DATATEXT】DATATEXT の展開後サイズが上限を超えました。"},
    {{"引数 #", nullptr}, "【引数不足】指定されたコマンドライン引数がありません。"},
    {{"読み込みに使用したファイルへの書き込み・上書きは禁止されています", nullptr},
     "【上書き禁止】読み込み元ファイルへは書き込めません。"},
    {{"READEXCELDATA failed", nullptr}, "【Excel読込エラー】エクセルデータの解析に失敗しました。"},
    {{"SAVEEXCEL failed", nullptr}, "【Excel保存エラー】Excel ファイルの保存に失敗しました。"},
    {{"SAVEPOWERPOINT failed", nullptr}, "【PowerPoint保存エラー】PowerPoint ファイルの保存に失敗しました。"},
    {{"SAVEJSON failed", nullptr}, "【JSON保存エラー】JSON ファイルの保存に失敗しました。"},
    {{"SAVEXML failed", nullptr}, "【XML保存エラー】XML ファイルの保存に失敗しました。"},
    {{"SAVEHTML failed", nullptr}, "【HTML保存エラー】HTML ファイルの保存に失敗しました。"},
    {{"SLEEP requires a non-negative value", "SLEEP requires a finite non-negative value"},
     "【SLEEPエラー】SLEEP には 0 以上の有限な値を指定してください。"},
    {{"WAIT requires a non-negative value", "WAIT requires a finite non-negative value"},
     "【WAITエラー】WAIT には 0 以上の有限な値を指定してください。"},
    {{"LOCATE coordinates are outside the terminal area in STRICT mode", nullptr},
     "【LOCATEエラー】STRICT モードでは、座標がターミナルの表示範囲外です。"},
    {{"CURSOR STRICT requires an interactive terminal", nullptr},
     "【CURSORエラー】CURSOR STRICT では対話ターミナルが必要です。"},
    {{"CURSOR terminal response timed out", nullptr},
     "【CURSORエラー】ターミナルからカーソル位置の応答を取得できません。"},
    {{"CURSOR terminal response was invalid", nullptr},
     "【CURSORエラー】ターミナルからのカーソル位置応答が不正です。"},
    {{"Command-line argument #", nullptr}, "【引数不足】指定されたコマンドライン引数がありません。"},
    {{"Writing to a file already used as input is prohibited", nullptr},
     "【上書き禁止】読み込み元ファイルへは書き込めません。"},
    {{"Linux OOM killer", nullptr},
     "【メモリエラー】LinuxのOOM Killerによる強制終了を防ぐため、メモリ確保を事前に中止しました。"
     "ORVALINDEのメモリ使用上限を超える可能性があります。"},
    {{"Memory allocation was stopped", nullptr},
     "【メモリエラー】強制終了やシステム不安定化を防ぐため、ORVALINDEのメモリ上限に達する前にメモリ確保を中止しました。"},
    {{"Memory allocation size overflow", nullptr}, "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。"},
    {{"operating system refused memory allocation", nullptr},
     "【メモリエラー】OSがメモリ確保を拒否しました。緊急ダンプは完全でない可能性があります。"},
};

std::atomic<int> g_exiting{0};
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
    chain[*len] = 0;
    return false;
  }
  if (static_cast<size_t>(n) >= room) {
    *len = kChainBytes - 1;
    return false;
  }
  *len += static_cast<size_t>(n);
  return true;
}

void build_caller_chain(char* chain) {
  size_t len = 0;
  chain[0] = 0;
  for (VarFrame* f = frame_current(); f; f = f->outer) {
    if (f->caller_line <= 0) continue;
    int32_t line = f->caller_line;
    const char* path = f->caller_source;
    if (!path || !path[0]) rt_line_of_statement(f->caller_line, &line, &path);
    bool ok = (path && path[0])
                  ? chain_piece(chain, &len, " / caller: %s line %d / 呼び出し元: %s %d行", path, line, path, line)
                  : chain_piece(chain, &len, " / caller line %d / 呼び出し元行:%d", line, line);
    if (!ok) break;
  }
  const GosubStack* g = gosub_stack();
  if (!g) return;
  int32_t depth = g->depth;
  if (depth > kGosubMaxDepth) depth = kGosubMaxDepth;
  for (int32_t i = depth - 1; i >= 0; --i) {
    if (len + kGosubChainReserve >= kChainBytes) break;
    int32_t line = g->caller_line[i];
    if (line <= 0) continue;
    const char* path = g->caller_source[i];
    bool ok = (path && path[0]) ? chain_piece(chain, &len, " / GOSUB caller: %s line %d / GOSUB呼び出し元: %s %d行",
                                              path, line, path, line)
                                : chain_piece(chain, &len, " / GOSUB caller line %d / GOSUB呼び出し元行:%d", line, line);
    if (!ok) break;
  }
}

void release_reader_state() {
  rt_free_input_buffers();
  read_tx_pop_all_at_exit();
  fromutf8_free_buffers_at_exit();
  readline_free_batches_at_exit();
  readdata_free_targets_at_exit();
  readdata_free_tokens_at_exit();
  iter_states_free_all_at_exit();
}

void write_environment_block() {
  const RuntimeEnvironment* env = rt_environment();
  char cwd[kEnvPathText];
  if (!rt_current_directory(cwd, sizeof cwd)) cwd[0] = 0;
  log_printf(kErrorLog,
             "--- transpile environment ---\n%s\n--- runtime environment ---\nos=%s\nosVersion=%s\narch=%s\n"
             "executableDir=%s\nworkingDir=%s\nmemoryUsed=%llu\nmemoryPeak=%llu\nmemoryLimit=%llu\n"
             "memoryDump=%s\nmemoryDumpDir=%s",
             rt_environment_report(), env->os_name, env->os_version, env->architecture, env->exe_dir, cwd,
             static_cast<unsigned long long>(mem_used_bytes()), static_cast<unsigned long long>(mem_peak_bytes()),
             static_cast<unsigned long long>(mem_limit_bytes()), opt_code(kOptMemoryDump) ? "ON" : "OFF",
             mem_dump_directory());
}

}  // namespace

const char* rt_split_bilingual(const char* text) {
  if (!text) return nullptr;
  if (const char* p = std::strstr(text, " / 【")) return p;
  for (const char* p = std::strstr(text, " / "); p; p = std::strstr(p + 1, " / ")) {
    if (static_cast<unsigned char>(p[3]) >= 0x80) return p;
  }
  return nullptr;
}

const char* rt_japanese_for(const char* text) {
  if (!text) return kNoMessageJapanese;
  for (const JapaneseRow& row : kJapaneseTable) {
    for (const char* key : row.keys) {
      if (key && std::strstr(text, key)) return row.japanese;
    }
  }
  return kDefaultJapanese;
}

void rt_format_fatal_report(const char* message, char* report, size_t report_size) {
  if (!message) message = kUnknownMessage;
  char english[kEnglishBytes];
  const char* japanese;
  if (const char* sep = rt_split_bilingual(message)) {
    size_t n = static_cast<size_t>(sep - message);
    if (n > kEnglishBytes - 1) n = kEnglishBytes - 1;
    std::memcpy(english, message, n);
    english[n] = 0;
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
    std::snprintf(report, report_size, "Runtime error in %s at BASIC line %d: %s / %s%s", path, line, english,
                  japanese, chain);
  } else {
    std::snprintf(report, report_size, "Runtime error at BASIC line %d: %s / %s%s", line, english, japanese, chain);
  }
}

void rt_raise_error(const char* message) {
  static char report[kReportBytes];
  ++g_raise_depth;
  if (g_raise_depth > 2) {
    // A fatal error inside the report of a fatal error inside a report: stop here.
    std::fputs("Runtime error while reporting a runtime error\n", stderr);
    plat_exit_now(1);
  }
  rt_format_fatal_report(message, report, sizeof report);
  release_reader_state();
  std::fprintf(stderr, "%s\n", report);
  std::fflush(stderr);
  log_append(kErrorLog, report);
  write_environment_block();
  log_flush_all_repeats();
  rt_exit_process(1);
}

void rt_raise_errorf(const char* format, ...) {
  char buf[kFormatBytes];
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
void rt_mark_process_exiting() { g_exiting.store(1); }
