// The safe-output driver: the write through the temporary sibling and the replace, the
// begin / commit form over several calls, each failure reported once with no temporary file
// left (a failing writer, a full file, a target that is a folder...), the refusals and the
// read-lock fallback, and the paths the reports name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_driver.h"
#include "support/file_size_limit.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

std::string take(char* text) {
  std::string s = text ? text : "(null)";
  mem_free(text);
  return s;
}

// Every temporary sibling below the working directory.
std::vector<std::string> temporaries() {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.path().filename().string().find(".ovlndtmp.") != std::string::npos) found.push_back(e.path().string());
  return found;
}

struct Report {
  SafeStage stage;
  std::string path;
  std::string reason;
  int error;
  bool temporary_gone;  // no temporary file left when the report came
};

// What the driver told the writer's side, and what the writer is to do.
struct Probe {
  std::vector<Report> reports;
  std::vector<std::string> notices;  // "path|text"
  std::string bytes = "new contents";
  const char* refuse_check = nullptr;
  const char* refuse_prepare = nullptr;
  const char* fail_write = nullptr;
  std::string temp;                 // the temporary file the writer was handed
  std::string target_while_writing;
  bool prepared_after_folders = false;
};

void record(const SafeFailure& failure, void* context) {
  static_cast<Probe*>(context)->reports.push_back(
      {failure.stage, failure.path ? failure.path : "(null)", failure.reason, failure.error, temporaries().empty()});
}

void note(const char* path, const char* text, void* context) {
  static_cast<Probe*>(context)->notices.push_back(std::string(path) + "|" + text);
}

bool check(SafeWrite* write, void* context) {
  write->failure = static_cast<Probe*>(context)->refuse_check;
  return !write->failure;
}

bool prepare(SafeWrite* write, void* context) {
  auto* probe = static_cast<Probe*>(context);
  probe->prepared_after_folders = std::filesystem::is_directory(std::filesystem::path(write->target).parent_path());
  write->failure = probe->refuse_prepare;
  return !write->failure;
}

bool write_bytes(SafeWrite* write, void* context) {
  auto* probe = static_cast<Probe*>(context);
  probe->temp = write->temp;
  probe->target_while_writing =
      std::filesystem::is_regular_file(write->target) ? orvtest::read_file(write->target) : "(none)";
  if (probe->fail_write) {
    write->failure = probe->fail_write;
    return false;
  }
  return std::fwrite(probe->bytes.data(), 1, probe->bytes.size(), write->stream) == probe->bytes.size();
}

const SafePolicy kPolicy = {
    .lib = SafeLib::kRefused,
    .read_lock = SafeReadLock::kFallback,
    .folders = SafeFolders::kMake,
    .stream = true,
    .check = check,
    .prepare = prepare,
    .report = record,
    .notice = note,
};

}  // namespace

using SafeWriteDriver = orvtest::RuntimeWorkDirTest;
using SafeWriteDriverDeath = orvtest::RuntimeWorkDirTest;

TEST_F(SafeWriteDriver, WritesTheTemporarySiblingThenReplacesTheTarget) {
  std::filesystem::create_directory("out");
  orvtest::write_file("out/doc.txt", "old");
  Probe probe;
  EXPECT_EQ(take(safe_write_file("out/doc.txt", kPolicy, write_bytes, &probe)), "out/doc.txt");
  EXPECT_EQ(orvtest::read_file("out/doc.txt"), "new contents");
  EXPECT_EQ(probe.target_while_writing, "old");  // the target is untouched until the replace
  EXPECT_EQ(probe.temp.rfind("out/doc.ovlndtmp.", 0), 0u) << probe.temp;
  EXPECT_TRUE(probe.prepared_after_folders);
  EXPECT_TRUE(probe.reports.empty());
  EXPECT_TRUE(temporaries().empty());

  // Missing folders are made; the path check with an extension settles the target.
  SafePolicy with_extension = kPolicy;
  with_extension.extension = ".txt";
  EXPECT_EQ(take(safe_write_file("new/sub/notes", with_extension, write_bytes, &probe)), "new/sub/notes.txt");
  EXPECT_EQ(orvtest::read_file("new/sub/notes.txt"), "new contents");
  EXPECT_TRUE(temporaries().empty());
}

// A writer whose output spans several calls: begin, writes, close, a read-back of the
// temporary file, commit; and the same abandoned half way.
TEST_F(SafeWriteDriver, BeginAndCommitAcrossSeveralCalls) {
  orvtest::write_file("tape.bin", "old");
  Probe probe;
  SafeWrite write;
  ASSERT_TRUE(safe_write_begin(&write, "tape.bin", kPolicy, &probe));
  for (const char* part : {"head", "-body", "-tail"}) std::fputs(part, write.stream);
  ASSERT_TRUE(safe_write_close(&write));
  EXPECT_EQ(orvtest::read_file(write.temp), "head-body-tail");
  EXPECT_EQ(orvtest::read_file("tape.bin"), "old");
  char* written = nullptr;
  ASSERT_TRUE(safe_write_commit(&write, &written));
  EXPECT_EQ(take(written), "tape.bin");
  EXPECT_EQ(orvtest::read_file("tape.bin"), "head-body-tail");

  ASSERT_TRUE(safe_write_begin(&write, "tape.bin", kPolicy, &probe));
  std::fputs("half", write.stream);
  errno = ENOSPC;  // without a reason of the writer's, the abort names errno
  safe_write_abort(&write);
  ASSERT_EQ(probe.reports.size(), 1u);
  EXPECT_EQ(probe.reports[0].stage, SafeStage::kWrite);
  EXPECT_EQ(probe.reports[0].reason, "write error: No space left on device");
  EXPECT_EQ(orvtest::read_file("tape.bin"), "head-body-tail");
  EXPECT_TRUE(temporaries().empty());
}

// Each failure: one report with its stage and reason, the old target as it was, no
// temporary file left, nothing written past the step that failed.
TEST_F(SafeWriteDriver, EachFailureIsReportedOnceAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    const char* path;
    SafeStage stage;
    const char* reason;
    int error;
  } cases[] = {
      {"writer", "doc.txt", SafeStage::kWrite, "writer gave up", 0},
      {"check", "made/doc.txt", SafeStage::kCheck, "checked out", 0},
      {"prepare", "prepared/doc.txt", SafeStage::kPrepare, "not ready", 0},
      {"folders", "plain/sub/doc.txt", SafeStage::kFolders, "mkdir error: Not a directory", 0},
      {"create", "nowhere/doc.txt", SafeStage::kCreate, "open error: No such file or directory", ENOENT},
      {"full file", "doc.txt", SafeStage::kFlush, "flush error: File too large", EFBIG},
      {"folder target", "folder.txt", SafeStage::kReplace, "atomic replace error", EISDIR},
  };
  orvtest::write_file("doc.txt", "old");
  orvtest::write_file("plain", "a file where a folder is wanted");
  std::filesystem::create_directories("folder.txt/inside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    SafePolicy policy = kPolicy;
    const std::string name = c.name;
    if (name == "writer") probe.fail_write = c.reason;
    if (name == "check") probe.refuse_check = c.reason;
    if (name == "prepare") probe.refuse_prepare = c.reason;
    if (name == "create") policy.folders = SafeFolders::kNone;
    char* written = nullptr;
    if (name == "full file") {
      probe.bytes.assign(3000, 'x');  // held in the stream's buffer until the flush
      orvtest::ScopedFileSizeLimit limit(1000);
      written = safe_write_file(c.path, policy, write_bytes, &probe);
    } else {
      written = safe_write_file(c.path, policy, write_bytes, &probe);
    }
    EXPECT_EQ(written, nullptr);
    ASSERT_EQ(probe.reports.size(), 1u);
    EXPECT_EQ(probe.reports[0].stage, c.stage);
    EXPECT_EQ(probe.reports[0].reason, c.reason);
    if (c.error) {
      EXPECT_EQ(probe.reports[0].error, c.error);
    }
    EXPECT_EQ(probe.reports[0].path, c.path);  // the target, by default
    EXPECT_TRUE(probe.reports[0].temporary_gone);
    EXPECT_TRUE(temporaries().empty());
  }
  EXPECT_EQ(orvtest::read_file("doc.txt"), "old");
  EXPECT_FALSE(orvtest::file_exists("made"));  // a refused check comes before the folders
  EXPECT_TRUE(std::filesystem::is_directory("prepared"));
  EXPECT_TRUE(std::filesystem::is_directory("folder.txt/inside"));
}

TEST_F(SafeWriteDriver, PathCheckLibRefusalAndReadLocks) {
  struct Check {
    const char* path;
    const char* expect;  // the target, or the reason
  } checks[] = {
      {"talk.ppt", "talk.pptx"}, {"talk.PPTX", "talk.PPTX"},   {"notes.txt", "notes.txt.pptx"},
      {"dir.d/name", "dir.d/name.pptx"}, {"", "empty path"}, {"../x.pptx", "parent path not allowed"},
      {"a/..", "parent path not allowed"}, {"dir/", "invalid file name"},
  };
  for (const Check& c : checks) {
    char reason[64];
    char* target = safe_write_check_path(c.path, ".pptx", ".ppt", reason, sizeof reason);
    EXPECT_EQ(target ? take(target) : std::string(reason), c.expect) << c.path;
  }

  Probe probe;
  SafePolicy policy = kPolicy;
  policy.lib_refusal = "unsafe write target";
  EXPECT_EQ(safe_write_file("lib/x.txt", policy, write_bytes, &probe), nullptr);
  EXPECT_FALSE(orvtest::file_exists("lib"));
  policy.extension = ".txt";
  EXPECT_EQ(safe_write_file("../x", policy, write_bytes, &probe), nullptr);

  orvtest::write_file("in.txt", "input");
  file_register_read_path("in.txt");
  policy.read_lock = SafeReadLock::kRefused;
  EXPECT_EQ(safe_write_file("in.txt", policy, write_bytes, &probe), nullptr);
  ASSERT_EQ(probe.reports.size(), 3u);
  EXPECT_EQ(probe.reports[0].stage, SafeStage::kLib);
  EXPECT_EQ(probe.reports[0].path + " " + probe.reports[0].reason, "lib/x.txt unsafe write target");
  EXPECT_EQ(probe.reports[1].stage, SafeStage::kPath);
  EXPECT_EQ(probe.reports[1].path + " " + probe.reports[1].reason, "../x parent path not allowed");
  EXPECT_EQ(probe.reports[2].stage, SafeStage::kReadLocked);
  EXPECT_EQ(probe.reports[2].path + " " + probe.reports[2].reason, "in.txt read-locked source file");

  // The fallback: a dated folder beside the target, the notice naming the target.
  const std::string written = take(safe_write_file("in.txt", kPolicy, write_bytes, &probe));
  EXPECT_EQ(written.rfind("temp", 0), 0u) << written;
  EXPECT_EQ(std::filesystem::path(written).filename(), "in.txt");
  EXPECT_EQ(orvtest::read_file(written), "new contents");
  EXPECT_EQ(orvtest::read_file("in.txt"), "input");
  ASSERT_EQ(probe.notices.size(), 1u);
  EXPECT_EQ(probe.notices[0], "in.txt|read-locked source file; saved to " + written);
  EXPECT_EQ(probe.reports.size(), 3u);
  EXPECT_TRUE(temporaries().empty());
}

// Every report after the path check names the target the program asked for (extension
// settled), never the temporary file; a refused path names the path as given.
TEST_F(SafeWriteDriver, ReportsNameTheTargetNeverTheTemporary) {
  std::filesystem::create_directory("folder.txt");
  Probe probe;
  SafePolicy policy = kPolicy;
  policy.extension = ".txt";
  probe.refuse_check = "no";
  EXPECT_EQ(safe_write_file("doc", policy, write_bytes, &probe), nullptr);
  probe.refuse_check = nullptr;
  probe.fail_write = "writer gave up";
  EXPECT_EQ(safe_write_file("doc", policy, write_bytes, &probe), nullptr);
  probe.fail_write = nullptr;
  EXPECT_EQ(safe_write_file("folder", policy, write_bytes, &probe), nullptr);
  EXPECT_EQ(safe_write_file("../up", policy, write_bytes, &probe), nullptr);
  ASSERT_EQ(probe.reports.size(), 4u);
  EXPECT_EQ(probe.reports[0].stage, SafeStage::kCheck);
  EXPECT_EQ(probe.reports[0].path, "doc.txt");
  EXPECT_EQ(probe.reports[1].stage, SafeStage::kWrite);
  EXPECT_EQ(probe.reports[1].path, "doc.txt");
  EXPECT_EQ(probe.reports[2].stage, SafeStage::kReplace);
  EXPECT_EQ(probe.reports[2].path, "folder.txt");
  EXPECT_EQ(probe.reports[3].stage, SafeStage::kPath);
  EXPECT_EQ(probe.reports[3].path, "../up");
  EXPECT_TRUE(temporaries().empty());
}

// A reporter that stops the program finds the temporary file already gone.
TEST_F(SafeWriteDriverDeath, AFatalReportLeavesNoTemporary) {
  static const SafePolicy kFatal = {
      .stream = true,
      .report =
          [](const SafeFailure& failure, void*) {
            if (!temporaries().empty()) std::_Exit(3);
            rt_raise_errorf("stopped: %s", failure.reason);
          },
  };
  EXPECT_EXIT(
      {
        Probe probe;
        probe.fail_write = "writer gave up";
        safe_write_file("doc.txt", kFatal, write_bytes, &probe);
      },
      ::testing::ExitedWithCode(1), "stopped: writer gave up");
  EXPECT_TRUE(temporaries().empty());
}
