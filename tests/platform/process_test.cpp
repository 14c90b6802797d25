// Child processes from argument vectors: redirections, pipes both ways, the working
// directory, exit statuses and signal deaths, and that a child inherits none of our
// descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/platform/process.h"
#include "support/test_support.h"

namespace {

// Reads until fread returns 0, which on a pipe comes only when no process holds the write end any
// more. Appending by count keeps NUL bytes.
std::string read_all(FILE* f) {
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// Runs /bin/sh -c script with stdout on a pipe; the status, the output in *out.
int run_sh(const char* script, std::string* out, PlatOutput err = PlatOutput::kNull, const char* err_path = nullptr,
           const char* work_dir = nullptr) {
  const char* argv[] = {"/bin/sh", "-c", script, nullptr};
  PlatProcessSetup setup;
  setup.argv = argv;
  setup.out = PlatOutput::kPipe;
  setup.err = err;
  setup.err_path = err_path;
  setup.work_dir = work_dir;
  PlatProcess p;
  // -2 stands for a start that failed; it cannot be mistaken for an exit status or for 128 plus a
  // signal number.
  if (!plat_process_start(&setup, &p)) return -2;
  // The output is drained before the wait: a child that filled the pipe would block on its write
  // and never exit. Assigning to *out replaces old text, so callers can reuse one string.
  FILE* f = plat_process_pipe_stream(&p, "r");
  *out = f ? read_all(f) : "";
  if (f) std::fclose(f);
  return plat_process_wait(&p);
}

}  // namespace

TEST(PlatProcess, ExitStatusesAndSignalDeaths) {
  // A death by signal is reported as 128 plus the signal number, so TERM gives 143. $$ is the
  // shell's own process id, so the direct child is the one that dies.
  struct Case {
    const char* script;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -TERM $$", 128 + 15}, {"kill -KILL $$", 128 + 9}};
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run_sh(c.script, &out), c.status) << c.script;
  }
}

TEST(PlatProcess, ArgumentsArriveUnchangedWithoutAShell) {
  orvtest::ScopedWorkDir dir;
  const char* tricky = "a b \"c\" $(touch PWNED) `touch PWNED2` %PATH% \\ ; | > x";
  // printf repeats its format for each argument left over, so every one ends in a bar: the tricky
  // text, then the empty argument as a lone bar, then -x. That shows an empty argument is passed
  // on and not dropped.
  const char* argv[] = {"printf", "%s|", tricky, "", "-x", nullptr};
  PlatProcessSetup setup;
  setup.argv = argv;
  setup.out = PlatOutput::kPipe;
  PlatProcess p;
  ASSERT_EQ(plat_process_start(&setup, &p), 1);
  FILE* f = plat_process_pipe_stream(&p, "r");
  ASSERT_NE(f, nullptr);
  std::string out = read_all(f);
  std::fclose(f);
  EXPECT_EQ(plat_process_wait(&p), 0);
  EXPECT_EQ(out, std::string(tricky) + "||-x|");
  // Had a shell read the tricky text, the touch commands or the redirection would have left these
  // files in the work directory.
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
  EXPECT_FALSE(orvtest::file_exists("PWNED2"));
  EXPECT_FALSE(orvtest::file_exists("x"));
}

TEST(PlatProcess, StdinPipeStderrFileAndStderrToStdout) {
  orvtest::ScopedWorkDir dir;
  // Longer than the "oops" line that replaces it, so a file opened without truncation would show
  // leftover text.
  orvtest::write_file("err.txt", "old contents that must go");
  // The output file must exist beforehand, as starting a process does not create it.
  orvtest::write_file("out.txt", "");
  const char* argv[] = {"/bin/sh", "-c", "cat; echo oops >&2", nullptr};
  PlatProcessSetup setup;
  setup.argv = argv;
  setup.stdin_pipe = true;
  setup.out = PlatOutput::kFile;
  setup.out_path = "out.txt";
  setup.err = PlatOutput::kFile;
  setup.err_path = "err.txt";
  PlatProcess p;
  ASSERT_EQ(plat_process_start(&setup, &p), 1);
  FILE* f = plat_process_pipe_stream(&p, "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite("hello\n", 1, 6, f), 6u);
  // Closing the stream gives cat its end of input; waiting first would hang, with cat waiting for
  // more.
  std::fclose(f);
  EXPECT_EQ(plat_process_wait(&p), 0);
  EXPECT_EQ(orvtest::read_file("out.txt"), "hello\n");
  EXPECT_EQ(orvtest::read_file("err.txt"), "oops\n");

  std::string out;
  // Both streams share one pipe and a single shell writes them in turn, so the order is fixed.
  EXPECT_EQ(run_sh("echo one; echo two >&2", &out, PlatOutput::kToStdout), 0);
  EXPECT_EQ(out, "one\ntwo\n");
  EXPECT_EQ(run_sh("echo one; echo two >&2", &out), 0);  // error to /dev/null
  EXPECT_EQ(out, "one\n");
  EXPECT_EQ(run_sh("cat; echo end", &out), 0);  // standard input is /dev/null: no wait
  EXPECT_EQ(out, "end\n");
}

TEST(PlatProcess, OutputFilesAreNeverCreatedNorFollowedThroughALink) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("target.txt", "keep");
  ASSERT_EQ(symlink("target.txt", "link.txt"), 0);
  std::string out;
  // The refusal comes from the start itself, before any script runs, hence -2 and not an exit
  // status.
  EXPECT_EQ(run_sh("echo x", &out, PlatOutput::kFile, "link.txt"), -2);
  EXPECT_EQ(orvtest::read_file("target.txt"), "keep");
  EXPECT_EQ(run_sh("echo x", &out, PlatOutput::kFile, "missing.txt"), -2);
  EXPECT_FALSE(orvtest::file_exists("missing.txt"));
}

TEST(PlatProcess, WorkingDirectoryAndProgramLookup) {
  orvtest::ScopedWorkDir dir;
  std::string out;
  EXPECT_EQ(run_sh("pwd -P", &out, PlatOutput::kNull, nullptr, "/"), 0);
  EXPECT_EQ(out, "/\n");

  const char* missing[] = {"orv-no-such-program-here", nullptr};
  PlatProcessSetup setup;
  setup.argv = missing;
  PlatProcess p;
  // Cleared first so that ENOENT must come from this start. A missing program fails the start at
  // once; it does not show up later as a child's exit status.
  errno = 0;
  EXPECT_EQ(plat_process_start(&setup, &p), 0);
  EXPECT_EQ(errno, ENOENT);
  // A vector with no program name fails the start too.
  const char* empty[] = {nullptr};
  setup.argv = empty;
  EXPECT_EQ(plat_process_start(&setup, &p), 0);
}

TEST(PlatProcess, ChildHoldsNoDescriptorOfOurs) {
  orvtest::ScopedWorkDir dir;
  // A descriptor opened without close-on-exec must not reach the child either.
  int fd = open("held.txt", O_CREAT | O_WRONLY, 0600);
  // Must lie above the three standard descriptors, or the list expected below could not reveal it.
  ASSERT_GE(fd, 3);
  // Only shell builtins look: a pipeline or a child program would hold
  // descriptors of its own (the shell's pipes between stages) while it lists.
  std::string out;
  // The loop ends each pass with an assignment, so the status is 0 even when the last descriptor
  // tested is not open.
  EXPECT_EQ(run_sh("i=0; while [ $i -lt 256 ]; do [ -e /proc/$$/fd/$i ] && printf '%s ' $i; i=$((i+1)); done", &out),
            0);
  // Closed only after the child has run, so the descriptor was open in the parent throughout the
  // listing.
  close(fd);
  EXPECT_EQ(out, "0 1 2 ");
}

TEST(PlatProcess, RemoveDirOnlyEmpty) {
  orvtest::ScopedWorkDir dir;
  ASSERT_EQ(mkdir("d", 0700), 0);
  orvtest::write_file("d/f", "x");
  // A folder that still holds a file is refused and left in place, so the same call can succeed
  // once the file is gone.
  EXPECT_EQ(plat_remove_dir("d"), -1);
  unlink("d/f");
  EXPECT_EQ(plat_remove_dir("d"), 0);
  EXPECT_FALSE(orvtest::file_exists("d"));
  EXPECT_EQ(plat_remove_dir(nullptr), -1);
}
