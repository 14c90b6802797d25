// PRINT targets: backups in the first free slot (never replacing a name that appears at
// the last moment), append, '\' paths, the refusals and the last-PRINT record, the error
// report with its repeat count, guarded pieces, write failures on /dev/full and the direct
// PRINT #n's stop on a failed write.
#include "runtime/io/print_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/startup.h"
#include "runtime/io/print_messages.h"
#include "runtime/io/safe_output.h"
#include "support/file_size_limit.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using PrintTargets = orvtest::RuntimeWorkDirTest;
using PrintTargetsDeath = orvtest::RuntimeWorkDirTest;

// This and last_error read the last-PRINT record, which the next print overwrites, so a test has
// to check it before printing again. A successful print leaves the error text empty.
std::string last_path() { return opt_text(kOptTextLastPrintPath); }
std::string last_error() { return opt_text(kOptTextLastPrintError); }

// Index 0 is the program name, so argument 1 is an ordinary file and argument 2 a device that
// opens normally but refuses writes.
void three_arguments() { orvtest::set_arguments({"prog", "one.txt", "/dev/full"}); }

// The tag goes before the last dot of the last path component, so the dot in "logs.d/run" is
// ignored and the tag lands at the end. A leading dot does count: ".cfg" becomes ".backup001.cfg".
// A backslash separates components too and is kept as written.
TEST_F(PrintTargets, BackupNames) {
  const struct {
    const char* path;
    int32_t slot;
    const char* name;
  } cases[] = {
      {"out.txt", 1, "out.backup001.txt"},      {"data", 1, "data.backup001"},
      {"logs.d/run", 1, "logs.d/run.backup001"}, {"logs.d\\run", 2, "logs.d\\run.backup002"},
      {"dir/.cfg", 1, "dir/.backup001.cfg"},    {"a.b.c", 999, "a.b.backup999.c"},
  };
  char buffer[kPrintPathBytes];
  for (const auto& c : cases) {
    ASSERT_TRUE(print_make_backup_name(c.path, c.slot, buffer, sizeof buffer)) << c.path;
    EXPECT_STREQ(buffer, c.name);
  }
  // Slots run from 1 to 999. The last call fails on size: "x.backup001.txt" has 15 characters and
  // needs 16 bytes with its terminator, but 8 are offered.
  EXPECT_FALSE(print_make_backup_name("x", 0, buffer, sizeof buffer));
  EXPECT_FALSE(print_make_backup_name("x", 1000, buffer, sizeof buffer));
  EXPECT_FALSE(print_make_backup_name("", 1, buffer, sizeof buffer));
  EXPECT_FALSE(print_make_backup_name("x.txt", 1, buffer, 8));
}

// The arguments after the path are the append flag, the text, the newline flag and the BASIC line
// number. With the newline flag at 1, "one" is stored as "one\n"; with 0, "three" is stored as it
// is.
TEST_F(PrintTargets, BackupsTakeTheFirstFreeSlot) {
  print_to_path("report.txt", 0, "one", 1, 10);
  EXPECT_EQ(orvtest::read_file("report.txt"), "one\n");
  EXPECT_EQ(last_path(), "report.txt");
  EXPECT_EQ(last_error(), "");
  print_to_path("report.txt", 0, "two", 1, 11);
  EXPECT_EQ(orvtest::read_file("report.backup001.txt"), "one\n");
  print_to_path("report.txt", 0, "three", 0, 12);
  EXPECT_EQ(orvtest::read_file("report.backup002.txt"), "two\n");
  EXPECT_EQ(orvtest::read_file("report.txt"), "three");
  // With only slot 002 taken, slot 001 is the first free one.
  fs::remove("report.backup001.txt");
  // Slot 001 now holds "three", which is newer than the "two\n" in slot 002: slot numbers give no
  // order of age once a backup has been deleted.
  print_to_path("report.txt", 0, "four", 0, 13);
  EXPECT_EQ(orvtest::read_file("report.backup001.txt"), "three");
  EXPECT_EQ(orvtest::read_file("report.backup002.txt"), "two\n");
}

TEST_F(PrintTargets, HiddenAndBackslashNames) {
  // The test does not make the directory itself; the print creates the missing parents.
  print_to_path("dir/.cfg", 0, "a", 0, 1);
  print_to_path("dir/.cfg", 0, "b", 0, 1);
  EXPECT_EQ(orvtest::read_file("dir/.backup001.cfg"), "a");
  // The backslash acts as a directory separator on disk, so the files are read back below logs.d
  // with a forward slash.
  print_to_path("logs.d\\run", 0, "first", 0, 2);
  EXPECT_EQ(orvtest::read_file("logs.d/run"), "first");
  print_to_path("logs.d\\run", 0, "second", 0, 2);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(orvtest::read_file("logs.d/run.backup001"), "first");
  EXPECT_EQ(orvtest::read_file("logs.d/run"), "second");
}

TEST_F(PrintTargets, AllSlotsTaken) {
  orvtest::write_file("r.txt", "x");
  char name[kPrintPathBytes];
  // The planted files are empty: a slot counts as taken because its name exists, whatever it
  // holds.
  for (int slot = 1; slot <= kPrintBackupSlots; ++slot) {
    ASSERT_TRUE(print_make_backup_name("r.txt", slot, name, sizeof name));
    orvtest::write_file(name, "");
  }
  print_to_path("r.txt", 0, "new", 0, 5);
  EXPECT_EQ(last_path(), "r.txt");
  EXPECT_EQ(last_error(), "backup slot exhausted (001-999)");
  // With no slot left the statement gives up before it touches the target, so the old content is
  // not lost.
  EXPECT_EQ(orvtest::read_file("r.txt"), "x");
}

// Runs as the backup hook, after a slot name is chosen and before the target is moved there. It
// unhooks itself after one call; otherwise it would also plant a file in the next slot tried, and
// the one after that.
void plant_backup(const char* name) {
  orvtest::write_file(name, "planted");
  print_set_backup_hook(nullptr);
}

// Slot 001 is free when chosen but occupied by the time of the move. The move must fail rather
// than replace the planted file, and the search then goes on to slot 002, which receives "old".
TEST_F(PrintTargets, BackupCreatedBeforeTheRenameSurvives) {
  orvtest::write_file("race.txt", "old");
  print_set_backup_hook(plant_backup);
  print_to_path("race.txt", 0, "new", 0, 7);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(orvtest::read_file("race.backup001.txt"), "planted");
  EXPECT_EQ(orvtest::read_file("race.backup002.txt"), "old");
  EXPECT_EQ(orvtest::read_file("race.txt"), "new");
}

// The backup step moves the link itself, not the file it points to. The new text then goes into a
// fresh regular file under the link's old name, which is why victim.txt keeps its content.
TEST_F(PrintTargets, LinksAtTheTargetAreNeverWrittenThrough) {
  orvtest::write_file("victim.txt", "keep");
  fs::create_symlink("victim.txt", "link.txt");
  print_to_path("link.txt", 0, "new", 0, 8);
  EXPECT_EQ(last_error(), "");
  EXPECT_TRUE(fs::is_symlink("link.backup001.txt"));
  EXPECT_FALSE(fs::is_symlink("link.txt"));
  EXPECT_EQ(orvtest::read_file("link.txt"), "new");
  EXPECT_EQ(orvtest::read_file("victim.txt"), "keep");
  // A dangling link moves to the backup as well; the file it names is never created.
  fs::create_symlink("absent.txt", "dangling.txt");
  // An existence check that follows links would report nothing at this path, skip the backup, and
  // let the write create absent.txt through the link.
  print_to_path("dangling.txt", 0, "x", 0, 8);
  EXPECT_EQ(last_error(), "");
  EXPECT_TRUE(fs::is_symlink("dangling.backup001.txt"));
  EXPECT_EQ(orvtest::read_file("dangling.txt"), "x");
  EXPECT_FALSE(fs::exists("absent.txt"));
}

// Append mode makes missing parent directories and the file on the first call, then adds to it on
// the second. The old content stays in place, so no backup is taken.
TEST_F(PrintTargets, AppendCreatesWithoutBackup) {
  print_to_path("deep/er/log.txt", 1, "a", 1, 3);
  print_to_path("deep/er/log.txt", 1, "b", 1, 3);
  EXPECT_EQ(orvtest::read_file("deep/er/log.txt"), "a\nb\n");
  EXPECT_FALSE(fs::exists("deep/er/log.backup001.txt"));
}

TEST_F(PrintTargets, Refusals) {
  orvtest::write_file("input.txt", "in");
  // Records the file as one the program has read, which is what makes the third case below a
  // refusal.
  file_register_read_path("input.txt");
  const struct {
    const char* path;
    const char* reason;
    const char* reported_path;
  } cases[] = {
      {"", "empty path", ""},
      {"lib/x.txt", "lib 以下への書き込みは禁止されています。", "lib/x.txt"},
      {"input.txt", "読み込みに使用したファイルへの書き込み・上書きは禁止されています。", "input.txt"},
  };
  for (const auto& c : cases) {
    print_to_path(c.path, 0, "x", 0, 4);
    EXPECT_EQ(last_error(), c.reason) << c.path;
    EXPECT_EQ(last_path(), c.reported_path);
  }
  EXPECT_EQ(orvtest::read_file("input.txt"), "in");
  // The refusal comes before any directory is made, so the "lib" parent does not appear either.
  EXPECT_FALSE(fs::exists("lib"));
  orvtest::write_file("plain", "");
  // "plain" is a file, so making the directory plain/sub below it fails. In the next call the
  // parent path already exists, so nothing has to be made and the same system error shows up at
  // the open instead.
  print_to_path("plain/sub/x.txt", 0, "x", 0, 4);
  EXPECT_EQ(last_error(), "mkdir error: Not a directory");
  print_to_path("plain/x.txt", 0, "x", 0, 4);
  EXPECT_EQ(last_error(), "open error: Not a directory");
}

TEST_F(PrintTargets, ArgumentTargetsAndTheirReport) {
  three_arguments();
  testing::internal::CaptureStdout();
  // Target 0 is standard output, which leaves both the path and the error of the record empty.
  print_to_argument(0, 0, "to stdout", 1, 20);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
  EXPECT_EQ(last_path(), "");
  EXPECT_EQ(last_error(), "");
  print_to_argument(1, 0, "arg", 0, 21);
  EXPECT_EQ(orvtest::read_file("one.txt"), "arg");
  EXPECT_EQ(last_path(), "one.txt");

  // Three identical failures give one full log entry; the other two are merely counted.
  for (int i = 0; i < 3; ++i) print_to_argument(5, 0, "x", 0, 22);
  EXPECT_EQ(last_path(), "");
  EXPECT_EQ(last_error(), "引数 #5 が指定されていません");
  // Writes out the pending repeat count; without this call the log would not yet hold the "2 more
  // times" line checked below.
  log_flush_all_repeats();
  const std::string log = orvtest::read_file("__BASIC_ERROR.log");
  const std::string entry = "PRINT書き込みエラー:  | reason: 引数 #5 が指定されていません | エラー行:22";
  ASSERT_NE(log.find(entry), std::string::npos) << log;
  // Searching from one character past the first hit shows that the entry occurs once.
  EXPECT_EQ(log.find(entry, log.find(entry) + 1), std::string::npos) << log;
  EXPECT_NE(log.find("同一エラーがさらに2回発生しました"), std::string::npos) << log;
}

// The device opens without error and fails at the write, so the reason starts with "write error".
// Append mode also keeps the backup step away from the device node.
TEST_F(PrintTargets, FullDeviceFailsAtTheWrite) {
  print_to_path("/dev/full", 1, "data", 1, 30);
  EXPECT_EQ(last_path(), "/dev/full");
  EXPECT_EQ(last_error(), "write error: No space left on device");
}

// The names in the working directory, sorted.
std::vector<std::string> names_here() {
  // The iterator leaves out just "." and "..", so a leftover temporary file with a hidden name
  // would be listed as well. Directory order is unspecified, hence the sort.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills up part way through the text: the file at the path is left as it was
// before the statement (no part of the new text, no backup taken, no temporary file), the
// failure lands in the last-PRINT record and the error log, and the program goes on.
TEST_F(PrintTargets, FullDiskLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    int32_t append;
    const char* before;  // null: no file before the statement
  } cases[] = {
      {"new file over an old one", 0, "old content\n"},
      {"new file", 0, nullptr},
      {"append to a file", 1, "old content\n"},
      {"append creating the file", 1, nullptr},
  };
  // One million bytes against a limit of 65536 makes the write start normally and fail part way,
  // not at the open.
  const std::string text(1000000, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the target, but the error log stays from case to case, which is why
    // it belongs to the expected names.
    fs::remove("out.txt");
    if (c.before) orvtest::write_file("out.txt", c.before);
    {
      // The limit holds for this block alone, so the checks and the next case's setup run without
      // it. It stands in for a full disk, and the reason is therefore "File too large" instead of
      // "No space left on device".
      orvtest::ScopedFileSizeLimit full(65536);
      print_to_path("out.txt", c.append, text.c_str(), 1, 60);
    }
    EXPECT_EQ(last_path(), "out.txt");
    EXPECT_EQ(last_error(), "write error: File too large");
    if (c.before) {
      const std::string now = orvtest::read_file("out.txt");
      EXPECT_EQ(now.size(), std::strlen(c.before));
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to a million characters;
      // the size check above gives the useful number.
      EXPECT_TRUE(now == c.before);
      // The exact list of names rules out a stray backup and a leftover temporary file in one
      // comparison.
      EXPECT_EQ(names_here(), (std::vector<std::string>{"__BASIC_ERROR.log", "out.txt"}));
    } else {
      EXPECT_EQ(names_here(), (std::vector<std::string>{"__BASIC_ERROR.log"}));
    }
  }
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log")
                .find("PRINT書き込みエラー: out.txt | reason: write error: File too large | エラー行:60"),
            std::string::npos);
  // With room again the same statement writes the whole text, the old file as its backup.
  orvtest::write_file("out.txt", "old content\n");
  print_to_path("out.txt", 0, text.c_str(), 0, 61);
  EXPECT_EQ(last_error(), "");
  EXPECT_TRUE(orvtest::read_file("out.txt") == text);
  EXPECT_EQ(orvtest::read_file("out.backup001.txt"), "old content\n");
}

// The trailing "$" of the name is dropped in the record. "__STDOUT" is refused although it looks
// like a sibling, yet its name is still recorded as the path.
TEST_F(PrintTargets, StandardErrorTarget) {
  testing::internal::CaptureStderr();
  print_to_special("__STDERR$", 0, "warn", 1, 40);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warn\n");
  EXPECT_EQ(last_path(), "__STDERR");
  EXPECT_EQ(last_error(), "");
  print_to_special("__STDOUT", 0, "x", 0, 41);
  EXPECT_EQ(last_path(), "__STDOUT");
  EXPECT_EQ(last_error(), "unsupported special print target");
  print_to_special("", 0, "x", 0, 41);
  EXPECT_EQ(last_error(), "empty special target");
}

// record_piece is a plain function without captures, so it reaches the test's local vector through
// this pointer.
std::vector<size_t>* g_pieces = nullptr;
void record_piece(size_t bytes) { g_pieces->push_back(bytes); }

TEST_F(PrintTargets, LongTextsGoOutInPieces) {
  std::vector<size_t> pieces;
  g_pieces = &pieces;
  print_set_piece_observer(record_piece);
  const std::string text(10000, 'z');
  print_to_path("long.txt", 0, text.c_str(), 0, 50);
  // The observer has to come off before the local vector goes out of scope, or a later print would
  // push into a dead object.
  print_set_piece_observer(nullptr);
  // 10000 bytes split as 4096 + 4096 + 1808; the last piece is the remainder.
  EXPECT_EQ(pieces, (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(orvtest::read_file("long.txt"), text);
}

// Here the arguments are the argument index, append flag, text and newline flag. Without append
// the file is simply truncated and no backup is made, unlike print_to_path.
TEST_F(PrintTargets, DirectFormWritesAndAppends) {
  three_arguments();
  print_file_direct(1, 0, "a", 1);
  print_file_direct(1, 1, "b", 0);
  EXPECT_EQ(orvtest::read_file("one.txt"), "a\nb");
  print_file_direct(1, 0, "c", 0);
  EXPECT_EQ(orvtest::read_file("one.txt"), "c");
  EXPECT_FALSE(fs::exists("one.backup001.txt"));
}

// Each statement runs in a child process, since a failure here ends the program with code 1
// instead of filling the record. Argument 2 fails at the write, and argument 7 was never given.
TEST_F(PrintTargetsDeath, DirectFormStopsOnFailure) {
  three_arguments();
  EXPECT_EXIT(print_file_direct(2, 0, "x", 1), testing::ExitedWithCode(1),
              orvtest::exact(kPrintMsgDirectWrite));
  EXPECT_EXIT(print_file_direct(7, 0, "x", 1), testing::ExitedWithCode(1),
              "Command-line argument #7 was not provided");
  // The direct form does not create parent directories, so a path below a missing one fails at the
  // open.
  orvtest::set_arguments({"prog", "no/such/dir/f.txt"});
  EXPECT_EXIT(print_file_direct(1, 0, "x", 1), testing::ExitedWithCode(1), orvtest::exact(kPrintMsgDirectOpen));
}

TEST_F(PrintTargets, BackslashPathsReachTheFileSystem) {
  fs::create_directory("out");
  orvtest::write_file("out/x.txt", "1");
  EXPECT_TRUE(file_exists("out\\x.txt"));
  // Mode 0 asks for existence alone, and 0 is the success result.
  EXPECT_EQ(file_access("out\\x.txt", 0), 0);
  orvtest::write_file("out/t.tmp", "2");
  // The destination already exists with "1"; the replacement takes over its name, so "2" is read
  // afterwards.
  ASSERT_TRUE(file_replace_atomic("out\\t.tmp", "out\\x.txt"));
  EXPECT_EQ(orvtest::read_file("out/x.txt"), "2");
  EXPECT_EQ(file_remove("out\\x.txt"), 0);
  EXPECT_FALSE(fs::exists("out/x.txt"));
  // The last component is taken as the file name, so made and made/by are the directories needed.
  file_make_parent_dirs_or_fail("made\\by\\fail.png");
  EXPECT_TRUE(fs::is_directory("made/by"));
}

}  // namespace
