// The fatal report: split rule, Japanese table, position, caller chain, stderr and
// "__BASIC_ERROR.log" with the environment block, exit code 1, and fatal errors raised
// while the exit handlers run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/tool_settings.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// The first string is what `full_source_path` yields, and the reports of running programs name it,
// so the patterns expecting "/src/bas/calc.bas" below depend on it.
const ProgramSite kSite = {"/src/bas/calc.bas", "calc.bas", "/src/bas"};
// The const_cast is there because argv entries are non-const. The null at index 1 ends the list
// and agrees with the argc of 1 that run() passes.
char* kArgv[] = {const_cast<char*>("calc"), nullptr};

// `n` must equal the number of entries in `st`, since a bare pointer carries no length. Callers
// wrap the result in std::exit, so a program that runs to its end still terminates the death
// test's child process.
int run(const StatementDef* st, int32_t n) {
  ProgramDef p{kSite, st, n};
  return rt_program_run(p, 1, kArgv);
}

// The static buffer is overwritten by each call, but the result is copied into a std::string, so
// earlier results stay valid. Its 12288 bytes hold either an English half of 8191 bytes or a
// caller chain of 4095 bytes together with the fixed text around it, which is as much as these
// tests ask for.
std::string report_for(const char* message) {
  static char buf[12288];
  rt_format_fatal_report(message, buf, sizeof buf);
  return buf;
}

}  // namespace

using Errors = orvtest::RuntimeTest;
using ErrorsDeath = orvtest::RuntimeTest;

TEST_F(Errors, SplitRule) {
  struct Case {
    const char* text;
    const char* japanese;  // the text 3 bytes after the separator; null: not split
  };
  // What follows " / " decides the split. In the first row it is the ASCII "R" of "RETURNに", so
  // the message stays whole although Japanese comes later. In the fourth row the first separator
  // is passed over because "b" follows it, and the second one is taken.
  const Case cases[] = {
      {"RETURN without GOSUB / RETURNに対応する呼び出しがありません。", nullptr},
      {"Caller loop context was removed before return / 呼び出し元のループ情報が復帰前に失われました。",
       "呼び出し元のループ情報が復帰前に失われました。"},
      {"A / \xE3\x81\x82 then B / 【x】", "【x】"},  // " / 【" wins over an earlier split
      {"A / b / \xE3\x81\x82", "\xE3\x81\x82"},
      {"plain message", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* p = rt_split_bilingual(c.text);
    if (!c.japanese) {
      EXPECT_EQ(p, nullptr) << c.text;
    } else {
      // ASSERT leaves the test here on null, so `p + 3` below is never formed from a null pointer.
      // `p` points at the separator, and 3 is the length of " / ".
      ASSERT_NE(p, nullptr) << c.text;
      EXPECT_STREQ(p + 3, c.japanese);
    }
  }
  EXPECT_EQ(rt_split_bilingual(nullptr), nullptr);
}

TEST_F(Errors, JapaneseTable) {
  struct Case {
    const char* text;
    const char* japanese;
  };
  // Keys match anywhere inside the message: "x Array index out of bounds y" is still found. Text
  // that contains no key gets the general fallback line.
  const Case cases[] = {
      {"Division by zero", "【ゼロ除算】0 で割ることはできません。"},
      {"x Array index out of bounds y", "【配列範囲外】配列の有効範囲を超える添字が指定されました。"},
      {"SWAP type mismatch", "【型不一致】数値変数に不正な型のデータが指定されました。"},
      {"Command-line argument #3 was not provided", "【引数不足】指定されたコマンドライン引数がありません。"},
      {"The operating system refused memory allocation (requested=1)",
       "【メモリエラー】OSがメモリ確保を拒否しました。緊急ダンプは完全でない可能性があります。"},
      {"WAIT requires a finite non-negative value", "【WAITエラー】WAIT には 0 以上の有限な値を指定してください。"},
      {"OPTION MEMORYLIMIT requires a positive finite MiB value", "【実行時エラー】処理を継続できません。"},
      {"division by zero", "【実行時エラー】処理を継続できません。"},  // case-sensitive
  };
  for (const Case& c : cases) EXPECT_STREQ(rt_japanese_for(c.text), c.japanese) << c.text;
  // Null has a text of its own, different from the fallback for an unmatched message.
  EXPECT_STREQ(rt_japanese_for(nullptr), "【実行時エラー】不明なエラーが発生しました。");
}

// Every key of the table on its own, and the English-only messages the runtime raises
// that contain one, each with the Japanese half it must get. The rows live with the
// subsystems whose messages they translate, so this pins the lookup order across them.
TEST_F(Errors, JapaneseHalfOfEveryKeyAndRaisedMessage) {
  // Expected for a message that contains no key at all.
  constexpr const char* kDefault = "【実行時エラー】処理を継続できません。";
  constexpr const char* kTypeMismatch = "【型不一致】数値変数に不正な型のデータが指定されました。";
  constexpr const char* kMissingArgument = "【引数不足】指定されたコマンドライン引数がありません。";
  constexpr const char* kNoOverwrite = "【上書き禁止】読み込み元ファイルへは書き込めません。";
  constexpr const char* kSleep = "【SLEEPエラー】SLEEP には 0 以上の有限な値を指定してください。";
  constexpr const char* kWait = "【WAITエラー】WAIT には 0 以上の有限な値を指定してください。";
  struct Case {
    const char* text;
    const char* japanese;
  };
  // The last rows are near misses as well as hits. "DIM allocation size overflow" lacks the
  // leading "Memory" of its lookalike key, and "command-line arguments" has neither the capital C
  // nor the " #" that the argument key needs, so both fall back to kDefault.
  const Case cases[] = {
      // The keys.
      {"DATATEXT blocks can only be READ into a string scalar variable",
       "【DATATEXT】DATATEXT は文字列変数にしか READ できません。"},
      {"Type Mismatch", kTypeMismatch},
      {"READ type mismatch", kTypeMismatch},
      {"SWAP type mismatch", kTypeMismatch},
      {"Array index out of bounds", "【配列範囲外】配列の有効範囲を超える添字が指定されました。"},
      {"Division by zero", "【ゼロ除算】0 で割ることはできません。"},
      {"Modulo by zero", "【ゼロ剰余】0 で剰余を求めることはできません。"},
      {"READ past end of DATA", "【DATA終端】READ が DATA の終端を超えました。"},
      {"READ hash requires key/value pairs", "【DATA形式エラー】ハッシュ読み込みにはキーと値のペアが必要です。"},
      {"String value not found", "【文字列未定義】指定された文字列変数に値がありません。"},
      {"Could not open input file", "【ファイルエラー】入力ファイルを開けませんでした。"},
      {"READBIN size limit exceeded", "【READBIN上限】読み込みサイズが上限を超えました。"},
      {"DATATEXT invalid UTF-8", "【DATATEXT】DATATEXT に不正な UTF-8 データがあります。"},
      {"DATATEXT invalid control character", "【DATATEXT】DATATEXT に使用できない制御文字が含まれています。"},
      {"DATATEXT expanded size exceeds limit", "【DATATEXT】DATATEXT の展開後サイズが上限を超えました。"},
      {"引数 #", kMissingArgument},
      {"読み込みに使用したファイルへの書き込み・上書きは禁止されています", kNoOverwrite},
      {"READEXCELDATA failed", "【Excel読込エラー】エクセルデータの解析に失敗しました。"},
      {"SAVEEXCEL failed", "【Excel保存エラー】Excel ファイルの保存に失敗しました。"},
      {"SAVEPOWERPOINT failed", "【PowerPoint保存エラー】PowerPoint ファイルの保存に失敗しました。"},
      {"SAVEJSON failed", "【JSON保存エラー】JSON ファイルの保存に失敗しました。"},
      {"SAVEXML failed", "【XML保存エラー】XML ファイルの保存に失敗しました。"},
      {"SAVEHTML failed", "【HTML保存エラー】HTML ファイルの保存に失敗しました。"},
      {"SLEEP requires a non-negative value", kSleep},
      {"SLEEP requires a finite non-negative value", kSleep},
      {"WAIT requires a non-negative value", kWait},
      {"WAIT requires a finite non-negative value", kWait},
      {"LOCATE coordinates are outside the terminal area in STRICT mode",
       "【LOCATEエラー】STRICT モードでは、座標がターミナルの表示範囲外です。"},
      {"CURSOR STRICT requires an interactive terminal", "【CURSORエラー】CURSOR STRICT では対話ターミナルが必要です。"},
      {"CURSOR terminal response timed out", "【CURSORエラー】ターミナルからカーソル位置の応答を取得できません。"},
      {"CURSOR terminal response was invalid", "【CURSORエラー】ターミナルからのカーソル位置応答が不正です。"},
      {"Command-line argument #", kMissingArgument},
      {"Writing to a file already used as input is prohibited", kNoOverwrite},
      {"Linux OOM killer",
       "【メモリエラー】LinuxのOOM Killerによる強制終了を防ぐため、メモリ確保を事前に中止しました。"
       "ORVALINDEのメモリ使用上限を超える可能性があります。"},
      {"Memory allocation was stopped",
       "【メモリエラー】強制終了やシステム不安定化を防ぐため、ORVALINDEのメモリ上限に達する前にメモリ確保を中止しました。"},
      {"Memory allocation size overflow", "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。"},
      {"operating system refused memory allocation",
       "【メモリエラー】OSがメモリ確保を拒否しました。緊急ダンプは完全でない可能性があります。"},
      // Messages as the runtime raises them.
      {"Command-line argument #-2 was not provided", kMissingArgument},
      {"Memory allocation size overflow (requested=1 used=2 peak=3 limit=4). Dump status=0 path=",
       "【メモリエラー】メモリ確保サイズの計算がオーバーフローしました。"},
      {"Memory allocation was stopped before the ORVALINDE memory limit was exceeded (requested=1 used=2 "
       "peak=3 limit=4). Dump status=0 path=",
       "【メモリエラー】強制終了やシステム不安定化を防ぐため、ORVALINDEのメモリ上限に達する前にメモリ確保を中止しました。"},
      {"LOCATE coordinates must be at least 1 in STRICT mode", kDefault},
      {"DIM allocation size overflow", kDefault},
      {"Out of memory while converting command-line arguments", kDefault},
  };
  for (const Case& c : cases) EXPECT_STREQ(rt_japanese_for(c.text), c.japanese) << c.text;
}

// The position is set by hand, without running a program, so the path and line are printed as they
// stand.
TEST_F(Errors, ReportLineForms) {
  rt_source_path = "P";
  rt_basic_line = 240;
  EXPECT_EQ(report_for("Division by zero"),
            "Runtime error in P at BASIC line 240: Division by zero / 【ゼロ除算】0 で割ることはできません。");
  // The split rule finds no Japanese half here, because "R" follows the separator. The whole
  // message therefore counts as the English half and the fallback is appended, giving three parts.
  EXPECT_EQ(report_for("RETURN without GOSUB / RETURNに対応する呼び出しがありません。"),
            "Runtime error in P at BASIC line 240: RETURN without GOSUB / RETURNに対応する呼び出しがありません。 / "
            "【実行時エラー】処理を継続できません。");
  // A null message is replaced by "Unknown runtime error" and then gets the general fallback, not
  // the text rt_japanese_for returns for null.
  EXPECT_EQ(report_for(nullptr),
            "Runtime error in P at BASIC line 240: Unknown runtime error / 【実行時エラー】処理を継続できません。");
  // With an empty path the " in P" part disappears. The message already carries its Japanese half,
  // so nothing is looked up or appended.
  rt_source_path = "";
  rt_basic_line = 9;
  EXPECT_EQ(report_for("Caller loop context was removed before return / 呼び出し元のループ情報が復帰前に失われました。"),
            "Runtime error at BASIC line 9: Caller loop context was removed before return / "
            "呼び出し元のループ情報が復帰前に失われました。");
}

TEST_F(Errors, EnglishHalfIsCutAt8191Bytes) {
  rt_source_path = "P";
  rt_basic_line = 1;
  std::string longmsg(9000, 'x');
  std::string r = report_for(longmsg.c_str());
  // Only the head of the report is compared. The " / " directly after 8191 characters proves the
  // cut: one more "x" would shift the separator and fail the comparison.
  std::string expect = "Runtime error in P at BASIC line 1: " + std::string(8191, 'x') + " / ";
  EXPECT_EQ(r.substr(0, expect.size()), expect);
}

TEST_F(Errors, CallerChainListsFramesThenGosubLevels) {
  rt_source_path = "P";
  rt_basic_line = 50;
  VarFrame* g = frame_current();  // the fixture's global frame
  VarFrame* f = frame_new(g);
  f->caller_line = 120;
  f->caller_source = "/src/a.bas";
  VarFrame* h = frame_new(f);
  h->caller_line = 130;  // no source: the line table has nothing, so the line form
  // The walk starts at the current frame, so `h` (130) is listed before its parent `f` (120). The
  // global frame adds no entry.
  frame_set_current(h);
  // GOSUB levels also come out newest first: 210 before 200. The level pushed without a source
  // path takes the short line form, as a frame does.
  gosub_push_level(kGosubKindGosub, 3, 4, 200, "/src/b.bas");
  gosub_push_level(kGosubKindGosub, 5, 6, 210, nullptr);
  EXPECT_EQ(report_for("Division by zero"),
            "Runtime error in P at BASIC line 50: Division by zero / 【ゼロ除算】0 で割ることはできません。"
            " / caller line 130 / 呼び出し元行:130"
            " / caller: /src/a.bas line 120 / 呼び出し元: /src/a.bas 120行"
            " / GOSUB caller line 210 / GOSUB呼び出し元行:210"
            " / GOSUB caller: /src/b.bas line 200 / GOSUB呼び出し元: /src/b.bas 200行");
  // Two pops balance the two pushes above before the frames are released.
  gosub_pop_level();
  gosub_pop_level();
  frame_free_all();
}

TEST_F(Errors, LongCallerChainIsCutAndSkipsGosubLevels) {
  rt_source_path = "P";
  rt_basic_line = 1;
  static std::string path(200, 'p');
  VarFrame* cur = frame_current();
  // Each entry is 449 bytes: the 200-byte path twice, a four-digit line number twice, and 49 bytes
  // of fixed text. Nine entries make 4041 bytes, so the tenth is cut after 54 and the other frames
  // never appear.
  for (int i = 0; i < 300; ++i) {
    cur = frame_new(cur);
    cur->caller_line = 1000 + i;
    cur->caller_source = path.c_str();
  }
  frame_set_current(cur);
  // This level would add a "GOSUB caller" entry if there were room. The frames have already used
  // up the chain's limit, so it must be missing from the report.
  gosub_push_level(kGosubKindGosub, 3, 4, 777, "/g.bas");
  std::string r = report_for("Division by zero");
  std::string head = "Runtime error in P at BASIC line 1: Division by zero / 【ゼロ除算】0 で割ることはできません。";
  // The limit of 4095 bytes applies to the chain alone, and the error line before it is not
  // counted.
  EXPECT_EQ(r.size(), head.size() + 4095);
  EXPECT_EQ(r.find("GOSUB"), std::string::npos);
  gosub_pop_level();
  frame_free_all();
}

TEST_F(ErrorsDeath, FatalErrorInAProgramReportsAndLogs) {
  // The child process writes the log into its working directory. A scratch directory set up before
  // the child starts lets the parent read that log afterwards.
  orvtest::ScopedWorkDir work;
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); }},
      {240, +[] {
         rt_statement_enter(240);
         rt_raise_error("Division by zero");
       }},
  };
  // rt_raise_error ends the process inside run(), so std::exit is reached only if the program
  // wrongly returns. The anchors at both ends require that stderr holds this one line and nothing
  // else.
  EXPECT_EXIT(std::exit(run(st, 2)), testing::ExitedWithCode(1),
              "^Runtime error in /src/bas/calc.bas at BASIC line 240: Division by zero / "
              "【ゼロ除算】0 で割ることはできません。\n$");
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  std::string first =
      "Runtime error in /src/bas/calc.bas at BASIC line 240: Division by zero / 【ゼロ除算】0 で割ることはできません。\n"
      "--- transpile environment ---\n";
  // ASSERT rather than EXPECT, because the substr below throws when the log is shorter than
  // `first`.
  ASSERT_EQ(log.substr(0, first.size()), first);
  std::string rest = log.substr(first.size());
  // Built again in the parent, and it must equal, byte for byte, what the child wrote.
  std::string report = rt_environment_report();
  ASSERT_EQ(rest.substr(0, report.size()), report);
  EXPECT_EQ(report.rfind("ORVALINDE environment check\ndate=", 0), 0u);
  rest = rest.substr(report.size());
  // Values such as the architecture and memory figures vary between machines, so only the keys are
  // fixed. Each search starts where the previous key ended, which also pins their order.
  const char* keys[] = {"\n--- runtime environment ---\nos=Linux\nosVersion=", "\narch=", "\nexecutableDir=",
                        "\nworkingDir=" , "\nmemoryUsed=", "\nmemoryPeak=", "\nmemoryLimit=",
                        "\nmemoryDump=OFF\nmemoryDumpDir=err_dump\n"};
  size_t at = 0;
  for (const char* k : keys) {
    size_t p = rest.find(k, at);
    ASSERT_NE(p, std::string::npos) << k;
    at = p + std::strlen(k);
  }
  EXPECT_EQ(at, rest.size());  // the block ends with the memoryDumpDir line
  EXPECT_NE(rest.find("\nworkingDir=" + work.path() + "\n"), std::string::npos);
}

TEST_F(ErrorsDeath, EmptyPathReportsTheStatementsLine) {
  orvtest::ScopedWorkDir work;
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); }},
      {300, +[] {
         rt_statement_enter(300);
         rt_source_path = "";
         rt_basic_line = 2;  // a statement index: reported as its line and path
         rt_raise_error("Modulo by zero");
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 2)), testing::ExitedWithCode(1),
              "^Runtime error in /src/bas/calc.bas at BASIC line 300: Modulo by zero / "
              "【ゼロ剰余】0 で剰余を求めることはできません。\n$");
}

// A non-empty path means the line is printed as given, so 0 is not taken for a statement index.
TEST_F(ErrorsDeath, StartupErrorReportsLineZeroWithPath) {
  orvtest::ScopedWorkDir work;
  // Before the first statement the position record holds the path and line 0.
  EXPECT_EXIT(
      {
        rt_source_path = kSite.full_source_path;
        rt_basic_line = 0;
        rt_raise_error("Out of memory while converting command-line arguments");
      },
      testing::ExitedWithCode(1), "^Runtime error in /src/bas/calc.bas at BASIC line 0: Out of memory");
}

// A fatal error raised by an exit handler must not call exit() again: the report is
// written and the process ends at once with 1.
TEST_F(ErrorsDeath, FatalErrorInsideAnExitHandlerEndsWithoutExitingTwice) {
  orvtest::ScopedWorkDir work;
  static const StatementDef st[] = {
      {100, +[] {
         rt_statement_enter(100);
         std::atexit(+[] { rt_raise_error("Division by zero"); });
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), testing::ExitedWithCode(1), "BASIC line 100: Division by zero");
  // The same rule through rt_exit_process: the requested status 0 must give way to 1.
  EXPECT_EXIT(
      {
        std::atexit(+[] { rt_raise_error("Modulo by zero"); });
        rt_exit_process(0);
      },
      testing::ExitedWithCode(1), "Modulo by zero");
}

TEST_F(ErrorsDeath, FormattedFatalErrors) {
  orvtest::ScopedWorkDir work;
  rt_source_path = "P";
  rt_basic_line = 3;
  // The number is formatted in before the table lookup, and the key "Command-line argument #"
  // still matches because it stops ahead of the digit.
  EXPECT_EXIT(rt_raise_errorf("Command-line argument #%d was not provided", 4), testing::ExitedWithCode(1),
              "^Runtime error in P at BASIC line 3: Command-line argument #4 was not provided / "
              "【引数不足】指定されたコマンドライン引数がありません。\n$");
  EXPECT_EXIT(rt_raise_error(nullptr), testing::ExitedWithCode(1),
              "^Runtime error in P at BASIC line 3: Unknown runtime error / 【実行時エラー】処理を継続できません。\n$");
}

// Two programs stopped by fatal errors in one working directory share one
// "__BASIC_ERROR.log": each report starts a line of its own, and every environment block
// ends with its own "memoryDumpDir=" line.
TEST_F(ErrorsDeath, TwoReportsInOneLogEachStartALine) {
  // One directory for both runs, so the second program meets the log the first one left and has to
  // append to it.
  orvtest::ScopedWorkDir work;
  static const StatementDef first[] = {
      {100, +[] {
         rt_statement_enter(100);
         rt_raise_error("Division by zero");
       }},
  };
  static const StatementDef second[] = {
      {200, +[] {
         rt_statement_enter(200);
         rt_raise_error("Modulo by zero");
       }},
  };
  EXPECT_EXIT(std::exit(run(first, 1)), testing::ExitedWithCode(1), "BASIC line 100: Division by zero");
  EXPECT_EXIT(std::exit(run(second, 1)), testing::ExitedWithCode(1), "BASIC line 200: Modulo by zero");
  const std::string log = orvtest::read_file("__BASIC_ERROR.log");
  std::vector<std::string> reports, dump_dirs;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // This check also keeps the loop finite: without a line end, `end + 1` would wrap from npos to
    // 0 and the scan would start over.
    ASSERT_NE(end, std::string::npos) << "the log's last line has no line end:\n" << log;
    const std::string line = log.substr(start, end - start);
    // Searching the whole line, not just its start, catches a report glued to the end of an
    // earlier line. It would be stored with that extra text in front and fail the comparison
    // below.
    if (line.find("Runtime error") != std::string::npos) reports.push_back(line);
    // rfind with position 0 tests for a prefix, so the "memoryDump=OFF" line is not collected.
    if (line.rfind("memoryDumpDir=", 0) == 0) dump_dirs.push_back(line);
    start = end + 1;
  }
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "Runtime error in /src/bas/calc.bas at BASIC line 100: Division by zero / "
                "【ゼロ除算】0 で割ることはできません。",
                "Runtime error in /src/bas/calc.bas at BASIC line 200: Modulo by zero / "
                "【ゼロ剰余】0 で剰余を求めることはできません。"}))
      << log;
  // Two exact entries show that both blocks are complete and that nothing was appended to the
  // first block's last line.
  EXPECT_EQ(dump_dirs, (std::vector<std::string>{"memoryDumpDir=err_dump", "memoryDumpDir=err_dump"})) << log;
}
