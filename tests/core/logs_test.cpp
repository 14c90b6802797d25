// Log writer and notices: number masking, repeat aggregation at exit, LOG/LOGSIZE,
// rotation, stamps, failed writes, notice suppression, NOTE output and the
// recoverable-error record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "support/file_size_limit.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// The masking function returns a buffer the caller must release with mem_free, so the text is
// copied into a std::string first.
std::string masked(const char* text) {
  char* m = mask_numbers_for_log(text);
  std::string r = m;
  mem_free(m);
  return r;
}

// Runs body in a child process that exits normally (so exit handlers run) inside dir.
template <class F>
void in_child(F body) {
  // The empty pattern accepts whatever the body prints on stderr; only exit code 0 is checked.
  // Repeat counts built up in the child are lost with it and cannot affect later tests.
  EXPECT_EXIT(
      {
        body();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

using Logs = orvtest::RuntimeTest;
using LogsDeath = orvtest::RuntimeTest;

// A number takes in its sign, decimal point, exponent or 0x prefix, so -3.5e+2 becomes one mark. A
// sign or point with no digit after it stays as it is, and letters following a number are kept, as
// in "<num>nd".
TEST_F(Logs, MaskNumbers) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"line 240 failed", "line <num> failed"},
      {"0x1F and -3.5e+2 and 1.2", "<num> and <num> and <num>"},
      {"2nd", "<num>nd"},
      {"abc12", "abc<num>"},
      {"a-b .x +", "a-b .x +"},
      {"v.5", "v<num>"},
      {"エラー行:12", "エラー行:<num>"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(masked(c.in), c.out) << c.in;
  // Null input gives an empty string, not a null result.
  EXPECT_EQ(masked(nullptr), "");
  // A run of digits becomes a single five-character "<num>", not one mark per digit.
  EXPECT_EQ(masked("1111").size(), 5u);
}

TEST_F(Logs, RepeatedWarningIsWrittenOnceAndAggregatedAtExit) {
  orvtest::ScopedWorkDir work;
  in_child([] {
    for (int line = 10; line < 13; ++line) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "bad value at line %d", line);
      log_append("a.log", buf);
    }
    log_append("a.log", "other message");
    log_append("b.log", "bad value at line 99");  // another file: its own entry
  });
  // The closing line repeats the first text unmasked and gives the total of 3, including the one
  // already written. "other message" occurred once and gets no such line.
  EXPECT_EQ(orvtest::read_file("a.log"),
            "bad value at line 10\nother message\nbad value at line 10 [類似 3 件を集約]\n");
  EXPECT_EQ(orvtest::read_file("b.log"), "bad value at line 99\n");
}

// An empty directory drops the parentheses, and an empty program name drops the whole header even
// if a directory is given. An empty message writes nothing, so the file is not even created.
TEST_F(Logs, WarningEntryHasTheProgramHeader) {
  orvtest::ScopedWorkDir work;
  log_entry("e.log", "p.bas", "/src", "msg 1");
  log_entry("f.log", "p.bas", "", "msg");
  log_entry("g.log", "", "/src", "alone");
  log_entry("h.log", "p.bas", "/src", "");
  EXPECT_EQ(orvtest::read_file("e.log"), "p.bas (/src)\nmsg 1\n");
  EXPECT_EQ(orvtest::read_file("f.log"), "p.bas\nmsg\n");
  EXPECT_EQ(orvtest::read_file("g.log"), "alone\n");
  EXPECT_FALSE(orvtest::file_exists("h.log"));
}

TEST_F(LogsDeath, LogsizeZeroTurnsFileLoggingOff) {
  orvtest::ScopedWorkDir work;
  // Two lines are refused while the size is 0, but the notice appears on stderr only once. Turning
  // LOG on again also replaces the zero size with the default; without that, "third" would still
  // have no room.
  EXPECT_EXIT(
      {
        cmd_option_logsize(0);
        if (log_option_enabled() != 0) std::exit(3);
        log_append("x.log", "first");
        log_append("x.log", "second");
        cmd_option_log(1);
        if (log_option_size() != kDefaultLogSize) std::exit(4);
        log_append("x.log", "third");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^ORVALINDE: LOGSIZE is 0; file logging disabled\n$");
  // Lines refused while logging was off are dropped, not held back for later.
  EXPECT_EQ(orvtest::read_file("x.log"), "third\n");
}

TEST_F(LogsDeath, BadOptionValuesAreFatal) {
  orvtest::ScopedWorkDir work;
  // A fraction, a negative number, null and 2^53 are all refused. The accepted range ends at 2^53
  // - 1 = 9007199254740991, checked below, where doubles still hold every whole number exactly.
  for (double v : {1.5, -1.0, 9007199254740992.0, rt_null_value()}) {
    EXPECT_EXIT(cmd_option_logsize(v), testing::ExitedWithCode(1), "OPTION LOGSIZE expects a non-negative integer")
        << v;
  }
  EXPECT_EXIT(cmd_option_log(2), testing::ExitedWithCode(1), "OPTION LOG requires ON or OFF");
  cmd_option_logsize(9007199254740991.0);
  EXPECT_EQ(log_option_size(), 9007199254740991ull);
}

// Each rotation moves every generation up by one and drops the fifth. The 100 bytes present plus
// 30 new ones make 130, over the limit of 120, so the old log becomes r.log.1, gen1 moves to
// r.log.2 and gen4 replaces gen5.
TEST_F(Logs, FullLogRotatesThroughFiveGenerations) {
  orvtest::ScopedWorkDir work;
  cmd_option_logsize(120);
  for (int g = 1; g <= 5; ++g) orvtest::write_file("r.log." + std::to_string(g), "gen" + std::to_string(g));
  orvtest::write_file("r.log", std::string(100, 'o'));
  std::string line(29, 'n');  // 30 bytes with its newline: does not fit in 120 - 100
  EXPECT_EQ(append_log_line("r.log", line.c_str()), 1);
  EXPECT_EQ(orvtest::read_file("r.log"), line + "\n");
  EXPECT_EQ(orvtest::read_file("r.log.1"), std::string(100, 'o'));
  EXPECT_EQ(orvtest::read_file("r.log.2"), "gen1");
  EXPECT_EQ(orvtest::read_file("r.log.5"), "gen4");
  EXPECT_FALSE(orvtest::file_exists("r.log.6"));
  // A line is never cut to fit: these 301 bytes go in whole, although they alone exceed the limit.
  std::string big(300, 'b');  // longer than LOGSIZE: rotated, then into a fresh file
  EXPECT_EQ(append_log_line("r.log", big.c_str()), 1);
  EXPECT_EQ(orvtest::read_file("r.log"), big + "\n");
  // Restores the default so the small limit does not carry over to other tests in this process.
  cmd_option_logsize(kDefaultLogSize);
}

// The stamp depends on the file name: the tape log gets one and the program log does not. The time
// varies from run to run, so a pattern that must match the entire file stands in for a fixed text.
TEST_F(Logs, TapeLogsCarryATimeStamp) {
  orvtest::ScopedWorkDir work;
  append_log_line("__SAVEMZT_ERROR.log", "oops");
  append_log_line("__BASIC_ERROR.log", "plain");
  std::string s = orvtest::read_file("__SAVEMZT_ERROR.log");
  EXPECT_TRUE(std::regex_match(s, std::regex("oops \\[記録日時:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\n"))) << s;
  EXPECT_EQ(orvtest::read_file("__BASIC_ERROR.log"), "plain\n");
}

// Here the count covers only the further occurrences: three identical notices give one line plus
// "2回", whereas log_append counts the first one too. The change of target to B ends the run for A,
// so A's count is written before B's notice. Null arguments fall back to FILES() and "?" in the
// text.
TEST_F(Logs, NoticeSuppressionPerLine) {
  orvtest::ScopedWorkDir work;
  in_child([] {
    notice_vals_multi_assign("A", 10);
    notice_vals_multi_assign("A", 10);
    notice_vals_multi_assign("A", 10);
    notice_vals_multi_assign("B", 10);  // another target: written again
    notice_multi_assign(nullptr, nullptr, 20);
    log_flush_all_repeats();
  });
  EXPECT_EQ(orvtest::read_file("__BASIC_ERROR.log"),
            "VALS() の多重代入で A は受け取れないため代入を無視しました。エラー行:10\n"
            "VALS() の多重代入無視通知がさらに2回発生しました。エラー行:10\n"
            "VALS() の多重代入で B は受け取れないため代入を無視しました。エラー行:10\n"
            "FILES() の多重代入で ? は受け取れないため代入を無視しました。エラー行:20\n");
}

TEST_F(LogsDeath, NoteOutputTargets) {
  orvtest::ScopedWorkDir work;
  // Target 2 is stderr. The first note is printed, and the two repeats come out as one count when
  // the repeats are flushed.
  EXPECT_EXIT(
      {
        rt_note_output(2, "hi", 10);
        rt_note_output(2, "hi", 10);
        rt_note_output(2, "hi", 10);
        log_flush_all_repeats();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^\\[Line 10\\] hi\n\\[Line 10\\] 同一メッセージがさらに2回発生しました\n$");
  // Null and the unknown target 7 both go to the debug log and count as the same destination, so
  // the second note is a repeat of the first.
  in_child([] {
    rt_note_output(rt_null_value(), "dbg", 5);
    rt_note_output(7, "dbg", 5);
    log_flush_all_repeats();
  });
  EXPECT_EQ(orvtest::read_file("__DEBUG.log"),
            "[Line 5] dbg\n[Line 5] 同一メッセージがさらに1回発生しました\n");
  testing::internal::CaptureStdout();
  rt_note_output(1, "out", 1);
  // 1.4 is treated as target 1. Notes to stdout are not held back as repeats, so the same text
  // appears twice.
  rt_note_output(1.4, "out", 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\nout\n");
}

// Follows one record through its life: recording also writes a log line, a timeout is then added
// to the same record, and the record is copied into the hash before and after clearing.
TEST_F(Logs, RecoverableErrorRecordAndHash) {
  orvtest::ScopedWorkDir work;
  rt_record_recoverable_error(2001, "LOADIMAGE failed", "LOADIMAGE", "/src/p.bas", 120, "IMAGE");
  const RecoverableError* r = rt_recoverable_error();
  EXPECT_EQ(r->id, 1u);
  EXPECT_EQ(r->code, 2001);
  EXPECT_EQ(orvtest::read_file("__BASIC_ERROR.log"),
            "recoverable error: command=LOADIMAGE code=2001 file=/src/p.bas line=120 message=LOADIMAGE failed\n");
  rt_recoverable_error_set_timeout(1.5, "timeout", "/x", "read");
  rt_recoverable_error_to_hash("E");
  // The true flag is stored as -1, not 1.
  EXPECT_EQ(hash_get_number("E", "timeout"), -1);
  EXPECT_EQ(hash_get_number("E", "elapsed"), 1.5);
  EXPECT_EQ(rt_clear_recoverable_error(), 0);
  rt_recoverable_error_to_hash("E");
  // Filling the same hash again leaves 12 keys, so the second copy replaces the values instead of
  // adding entries.
  EXPECT_EQ(hash_count("E"), 12);
  EXPECT_EQ(hash_get_number("E", "id"), 1);  // the id survives the clear
  EXPECT_EQ(hash_get_number("E", "code"), 0);
  EXPECT_STREQ(hash_get_text("E", "message"), "");
  // Keys in insertion order (the entry list holds the newest first).
  std::vector<std::string> keys;
  // Inserting each key at the front reverses the newest-first list, which gives the order the keys
  // were added in.
  for (HashEntry* e = hash_find("E")->entries; e; e = e->next) keys.insert(keys.begin(), e->key);
  const std::vector<std::string> expect = {"id",       "code",     "message", "command", "file", "line",
                                           "category", "timeout",  "outcome", "path",    "operation", "elapsed"};
  EXPECT_EQ(keys, expect);
}

// A rotation that cannot move a generation loses the line and says so once per file.
TEST_F(LogsDeath, FailedRotationDisablesTheFileOnce) {
  orvtest::ScopedWorkDir work;
  // The log already holds 10 bytes with a limit of 10, so "one" forces a rotation. Generation 4
  // cannot move onto the non-empty directory, so both calls return 0, but only the first prints
  // the notice.
  EXPECT_EXIT(
      {
        cmd_option_logsize(10);
        orvtest::write_file("r.log", std::string(10, 'o'));
        orvtest::write_file("r.log.4", "gen4");
        // A non-empty directory where generation 5 goes: it can be neither removed nor replaced.
        std::system("mkdir -p r.log.5/keep");
        int a = append_log_line("r.log", "one");
        int b = append_log_line("r.log", "two");
        std::exit(a == 0 && b == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "^ORVALINDE: r.log size limit exceeded; logging disabled\n$");
  // The failed rotation must leave the current log in place with its old bytes.
  EXPECT_EQ(orvtest::read_file("r.log"), std::string(10, 'o'));
}

// A full disk, made by a file-size limit of 8 bytes: every log line fails part way. Logs
// this run would have created are removed instead of left empty or cut, a log that was
// there keeps its old bytes, and each failing log is said once on stderr (passed on from a
// pipe once the limit is gone). Lines are written again when there is room.
TEST_F(LogsDeath, UnwritableLinesLeaveNoEmptyOrCutLog) {
  orvtest::ScopedWorkDir work;
  // Only the "room again" line may succeed, so the sum of the return values must be exactly 1.
  // stderr goes through a pipe because the size limit applies to files and could cut the notices
  // too.
  EXPECT_EXIT(
      {
        orvtest::write_file("old.log", "kept\n");
        int written = 0;
        std::string said;
        {
          orvtest::StderrToPipe capture;
          orvtest::ScopedFileSizeLimit full(8);
          for (const char* log : {kLogBasicError, "__SAVEMZT_ERROR.log", "old.log"}) {
            // For old.log, 5 bytes are already there, so 3 more fit under the limit before the
            // write fails. Those 3 have to be taken back for the file to read "kept" again.
            written += append_log_line(log, "a line longer than the limit");
            // This second failure on the same log must add no further notice on stderr.
            written += append_log_line(log, "and a second one");
          }
          log_warning("a warning through the program log");
          said = capture.text();
        }
        std::fputs(said.c_str(), stderr);
        bool gone = !orvtest::file_exists(kLogBasicError) && !orvtest::file_exists("__SAVEMZT_ERROR.log");
        bool kept = orvtest::read_file("old.log") == "kept\n";
        written += append_log_line("old.log", "room again");
        bool later = orvtest::read_file("old.log") == "kept\nroom again\n";
        std::exit(written == 1 && gone && kept && later ? 0 : 2);
      },
      testing::ExitedWithCode(0),
      "^ORVALINDE: __BASIC_ERROR\\.log could not be written \\(File too large\\); log lines lost\n"
      "ORVALINDE: __SAVEMZT_ERROR\\.log could not be written \\(File too large\\); log lines lost\n"
      "ORVALINDE: old\\.log could not be written \\(File too large\\); log lines lost\n$");
}

TEST_F(Logs, DrawNoticesAndPrintWriteErrors) {
  orvtest::ScopedWorkDir work;
  in_child([] {
    notice_draw_svg_assign(nullptr, 7);
    notice_draw_svg_assign("", 7);
    notice_draw_multi_assign("LINE", "B$", 8);
    notice_draw_multi_assign("LINE", "B$", 8);
    notice_autolevel_multi_assign(nullptr, 9);
    print_report_write_error("out.txt", "disk full", 11);
    print_report_write_error("out.txt", "disk full", 11);
    print_report_write_error("out.txt", "disk full", 11);
    log_flush_all_repeats();
  });
  // All first occurrences come before the counts, which are written at the flush. The count for
  // the PRINT error names neither the file nor the BASIC line.
  EXPECT_EQ(orvtest::read_file("__BASIC_ERROR.log"),
            "DRAW(\"DRAW\") はSVGデータとして代入できないため、代入を無視して処理だけを実行しました。エラー行:7\n"
            "DRAW(\"LINE\") の多重代入で B$ は受け取れないため代入を無視しました。エラー行:8\n"
            "IMAGE(\"AUTOLEVEL\") の多重代入で ? は受け取れないため代入を無視しました。エラー行:9\n"
            "PRINT書き込みエラー: out.txt | reason: disk full | エラー行:11\n"
            "DRAW(\"DRAW\") の同一通知がさらに1回発生しました。エラー行:7\n"
            "DRAW(\"LINE\") の多重代入無視通知がさらに1回発生しました。エラー行:8\n"
            "同一エラーがさらに2回発生しました\n");
}
