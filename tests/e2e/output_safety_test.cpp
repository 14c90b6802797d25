// Runs the built pelvox where its outputs are under attack or cannot be written: links
// planted at the temporary names it will use, a file-size limit, a disk with no room at
// all. Checks that nothing outside its own files is touched and nothing half-done is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using orvtest::file_exists;
using orvtest::read_file;
using orvtest::run_command;

const std::string kPelvox = ORV_PELVOX_PATH;
const std::string kExamples = std::string(ORV_SOURCE_DIR) + "/examples";
constexpr char kTempMarker[] = ".ovlndtmp.";

struct RunResult {
  int code;
  std::string said;  // stdout and stderr together
};

// Runs pelvox on in.png from a shell that first runs setup; exec keeps the shell's pid, so
// setup can name the temporary files pelvox will use with "$$".
RunResult pelvox_after(const std::string& setup) {
  RunResult r;
  r.code = run_command(setup + " && exec " + kPelvox + " in.png 2>&1", &r.said);
  return r;
}

void copy_inputs() {
  ASSERT_EQ(run_command("cp " + kExamples + "/example.png in.png && cp " + kExamples + "/palette700.png ."), 0);
}

std::vector<std::string> names_containing(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Links planted at the first names of both writers, one to a file of someone else's and
// two dangling: pelvox steps past them, the victim keeps its bytes, no file appears at a
// dangling link's target, the links stay as they were, and both outputs are regular files
// with the same bytes as a run without links.
TEST(OutputSafety, PlantedLinksAtTemporaryNamesAreLeftAlone) {
  orvtest::ScopedWorkDir dir;
  copy_inputs();
  ASSERT_EQ(pelvox_after("true").code, 0);
  const std::string semi = read_file("semi.png"), atb = read_file("atb.mzf");
  ASSERT_FALSE(semi.empty());
  ASSERT_EQ(atb.size(), 2150u);
  fs::remove("semi.png");
  fs::remove("atb.mzf");
  orvtest::write_file("victim", "precious");

  // The counter is shared: semi.png takes 1 unless it is taken, atb.mzf the next one.
  struct Link {
    const char* pattern;  // "%" becomes the pid
    const char* target;
  } links[] = {{"semi.ovlndtmp.%.1.png", "victim"},
               {"atb.ovlndtmp.%.2.mzf", "made-through-link"},
               {"atb.ovlndtmp.%.3.mzf", "made-through-link"}};
  std::string setup = "true";
  for (const Link& l : links) {
    std::string name = l.pattern;
    name.replace(name.find('%'), 1, "$$");
    setup += std::string(" && ln -s ") + l.target + " " + name;
  }
  RunResult r = pelvox_after(setup);
  ASSERT_EQ(r.code, 0) << r.said;
  EXPECT_EQ(r.said, "");

  EXPECT_EQ(read_file("victim"), "precious");
  EXPECT_FALSE(file_exists("made-through-link"));
  std::vector<std::string> temps = names_containing(kTempMarker);
  ASSERT_EQ(temps.size(), 3u);  // the planted links and nothing else
  for (const std::string& t : temps) {
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(t))) << t;
    EXPECT_EQ(fs::read_symlink(t).string(), t.rfind("semi", 0) == 0 ? "victim" : "made-through-link") << t;
  }
  for (const char* out : {"semi.png", "atb.mzf"}) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out))) << out;
  EXPECT_EQ(read_file("semi.png"), semi);
  EXPECT_EQ(read_file("atb.mzf"), atb);
}

// A file-size limit below semi.png's size (8 blocks of the shell's ulimit): the write fails
// with EFBIG instead of the process dying by SIGXFSZ, the ordinary save failure runs (its
// message and log line), no temporary file stays, and the previous semi.png is intact.
TEST(OutputSafety, FileSizeLimitFailsTheSaveCleanly) {
  orvtest::ScopedWorkDir dir;
  copy_inputs();
  ASSERT_EQ(pelvox_after("true").code, 0);
  const std::string previous = read_file("semi.png");
  ASSERT_GT(previous.size(), 8192u);
  fs::remove("atb.mzf");

  RunResult r = pelvox_after("ulimit -f 8");
  EXPECT_EQ(r.code, 0);  // not 153: killed by SIGXFSZ
  EXPECT_EQ(r.said, "保存エラー\n");
  EXPECT_TRUE(names_containing(kTempMarker).empty());
  EXPECT_EQ(read_file("semi.png"), previous);
  EXPECT_FALSE(file_exists("atb.mzf"));
  EXPECT_NE(read_file("__SAVEIMAGE_ERROR.log").find("reason: PNG write error"), std::string::npos);
}

// No room for a single byte: the logs the failed save writes cannot be written either.
// They are not left behind as empty files, and each is said once.
TEST(OutputSafety, FullDiskLeavesNoEmptyLogs) {
  orvtest::ScopedWorkDir dir;
  copy_inputs();
  RunResult r = pelvox_after("ulimit -f 0");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(count_of(r.said, "保存エラー\n"), 1u) << r.said;
  for (const char* log : {"__BASIC_ERROR.log", "__SAVEIMAGE_ERROR.log"}) {
    EXPECT_EQ(count_of(r.said, std::string("ORVALINDE: ") + log + " could not be written (File too large); log lines lost\n"),
              1u)
        << r.said;
    EXPECT_FALSE(file_exists(log)) << log;
  }
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
  EXPECT_TRUE(names_containing(kTempMarker).empty());
  EXPECT_FALSE(file_exists("semi.png"));
}

}  // namespace
