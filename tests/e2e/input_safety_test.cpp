// Runs the built pelvox on inputs that must not hang it or make it depend on the heap:
// a FIFO named like a picture, and JPEGs whose scans use tables they never define, decoded
// under several malloc fill bytes and under valgrind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using orvtest::file_exists;
using orvtest::read_file;
using orvtest::run_command;

const std::string kPelvox = ORV_PELVOX_PATH;
const std::string kLoadError = "読み込みエラー\n";
// A bound far above the expected run, so that a hang fails the test instead of the suite.
const std::string kHangGuard = "timeout 60 ";

// What a run leaves: exit code, standard output, and both output files ("" when missing).
struct Outcome {
  int code = 0;
  std::string out, semi, atb;
  bool operator==(const Outcome&) const = default;
};

// Runs pelvox on picture with env's assignments, under wrapper (a command line that takes
// the program as its arguments, or "").
Outcome run_pelvox(const std::string& picture, const std::string& env = "", const std::string& wrapper = "") {
  run_command("rm -f semi.png atb.mzf");
  Outcome o;
  o.code = run_command(env + " " + kHangGuard + wrapper + " " + kPelvox + " " + picture + " 2>stderr.txt", &o.out);
  if (file_exists("semi.png")) o.semi = read_file("semi.png");
  if (file_exists("atb.mzf")) o.atb = read_file("atb.mzf");
  return o;
}

void copy_palette() {
  ASSERT_EQ(run_command("cp " + std::string(ORV_SOURCE_DIR) + "/examples/palette700.png ."), 0);
}

const char* kDamagedJpegs[] = {"jpeg_no_dqt.jpg", "jpeg_undefined_ac_table.jpg"};

}  // namespace

TEST(InputSafety, FifoNamedLikeAPictureFailsTheLoadAtOnce) {
  orvtest::ScopedWorkDir dir;
  copy_palette();
  ASSERT_EQ(mkfifo("f.png", 0600), 0);
  // Without a writer, and with a writer that never writes (held by this process).
  for (bool writer : {false, true}) {
    int fd = writer ? open("f.png", O_RDWR | O_NONBLOCK) : -1;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = run_pelvox("f.png");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fd >= 0) close(fd);
    EXPECT_EQ(o.code, 0) << "writer " << writer << ": " << read_file("stderr.txt");
    EXPECT_EQ(o.out, kLoadError) << "writer " << writer;
    EXPECT_LT(seconds, 10.0) << "writer " << writer;
    EXPECT_FALSE(file_exists("semi.png"));
    EXPECT_FALSE(file_exists("atb.mzf"));
  }
}

TEST(InputSafety, JpegWithUndefinedTablesGivesOneResultWhateverTheHeapHeld) {
  orvtest::ScopedWorkDir dir;
  copy_palette();
  for (const char* name : kDamagedJpegs) {
    ASSERT_EQ(run_command("cp " + orvtest::fixture(std::string("imagefile/") + name) + " in.jpg"), 0);
    const Outcome first = run_pelvox("in.jpg");
    for (const char* fill : {"1", "85", "170", "255"}) {
      EXPECT_EQ(run_pelvox("in.jpg", std::string("MALLOC_PERTURB_=") + fill), first) << name << " fill " << fill;
    }
  }
}

TEST(InputSafety, JpegWithUndefinedTablesReadsNoUninitialisedMemory) {
#if ORVTEST_ASAN
  GTEST_SKIP() << "built with AddressSanitizer: valgrind cannot run such a pelvox";
#endif
  ORVTEST_NEED_PEER(orvtest::have_program("valgrind"), "valgrind");
  orvtest::ScopedWorkDir dir;
  copy_palette();
  for (const char* name : kDamagedJpegs) {
    ASSERT_EQ(run_command("cp " + orvtest::fixture(std::string("imagefile/") + name) + " in.jpg"), 0);
    Outcome o = run_pelvox("in.jpg", "", "valgrind -q --error-exitcode=99 --leak-check=no");
    EXPECT_NE(o.code, 99) << name << ":\n" << read_file("stderr.txt");
  }
}
