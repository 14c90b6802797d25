// Safe output: temporary sibling names and their exclusive creation, the lib-directory
// test, the read-lock registry, atomic replace, fallback folders, parent directories,
// temporary files, the copy to stdout, path joining and absolute paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/startup.h"
#include "runtime/io/safe_output.h"
#include "runtime/platform/system.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// Takes ownership of a string the runtime allocated: the bytes are copied and the original goes
// back through mem_free. A null result turns into "(null)", so an unexpected failure shows up as a
// readable mismatch and not as a crash.
std::string take(char* text) {
  std::string s = text ? text : "(null)";
  mem_free(text);
  return s;
}

bool running_as_root() { return geteuid() == 0; }

}  // namespace

using SafeOutput = orvtest::RuntimeTest;
using SafeOutputDeath = orvtest::RuntimeTest;

// The name counter runs on from row to row, so the numbers 1 to 5 hold only in this order and only
// if no name was made before. The mark goes in front of the last dot of the file name ("x.tar.gz"
// keeps ".gz"). A dot in a folder name does not count, a backslash separates folders like a slash,
// and ".profile" is all extension.
TEST_F(SafeOutput, TemporarySiblingNamesCountFromOne) {
  const std::string pid = std::to_string(plat_process_id());
  struct Case {
    const char* target;
    std::string expect;
  } cases[] = {
      {"out/semi.png", "out/semi.ovlndtmp." + pid + ".1.png"},
      {"a.b/c", "a.b/c.ovlndtmp." + pid + ".2"},
      {"x.tar.gz", "x.tar.ovlndtmp." + pid + ".3.gz"},
      {".profile", ".ovlndtmp." + pid + ".4.profile"},
      {"dir.d\\name", "dir.d\\name.ovlndtmp." + pid + ".5"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(file_temp_sibling_path(c.target)), c.expect) << c.target;
  // An empty or null target gives null and no name.
  EXPECT_EQ(file_temp_sibling_path(""), nullptr);
  EXPECT_EQ(file_temp_sibling_path(nullptr), nullptr);
}

// Whatever already holds a predicted temporary name (a link to someone's file, a dangling
// link, a plain file) is left as it was: the sibling takes the next counter value, is a
// new regular file, and the writer's stream goes into that very file.
TEST_F(SafeOutput, TemporarySiblingIsCreatedExclusivelyPastPlantedNames) {
  orvtest::ScopedWorkDir dir;
  // The umask is fixed here so that the mode checked below does not depend on the caller's
  // environment: 0666 without the bits of 027 is 0640.
  mode_t saved_umask = ::umask(027);
  const std::string first = take(file_temp_sibling_path("out.png"));  // out.ovlndtmp.<pid>.<n>.png
  // Cuts the name just in front of its counter. The search starts at size - 5, the character
  // before ".png", so it passes over the extension's dot: "out.ovlndtmp.77.1.png" gives the stem
  // "out.ovlndtmp.77.".
  const std::string stem = first.substr(0, first.rfind('.', first.size() - 5) + 1);
  // stoul stops at the dot of ".png", so n is the counter value just used and name(1) below is the
  // next name to be tried.
  const unsigned long n = std::stoul(first.substr(stem.size()));
  auto name = [&](unsigned long k) { return stem + std::to_string(n + k) + ".png"; };
  orvtest::write_file("victim", "precious");
  // An open that followed this link would empty or overwrite "victim"; one that followed the
  // dangling link after it would create "created-through-link". Both outcomes are checked at the
  // end of the test.
  ASSERT_EQ(::symlink("victim", name(1).c_str()), 0);
  ASSERT_EQ(::symlink("created-through-link", name(2).c_str()), 0);
  orvtest::write_file(name(3), "someone else's");

  const std::string temp = take(file_create_temp_sibling("out.png"));
  // Names 1 to 3 are occupied and each costs one counter value, so the fourth is the first one
  // free.
  EXPECT_EQ(temp, name(4));
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report a regular file even if the
  // sibling were one.
  ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 under the umask
  // The second text is the shorter one on purpose: without truncation the file would end up as
  // "bytes attempt, longer".
  for (int pass = 0; pass < 2; ++pass) {  // a second open starts the file afresh
    FILE* f = file_open_output(temp.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs(pass == 0 ? "first attempt, longer" : "bytes", f), 1);
    EXPECT_EQ(std::fclose(f), 0);
  }
  ASSERT_TRUE(file_replace_atomic(temp.c_str(), "out.png"));
  ASSERT_EQ(::lstat("out.png", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(orvtest::read_file("out.png"), "bytes");

  EXPECT_EQ(orvtest::read_file("victim"), "precious");
  EXPECT_FALSE(orvtest::file_exists("created-through-link"));
  // readlink adds no terminator, so the buffer is zeroed and its last byte is held back.
  char link[64] = {};
  ASSERT_GT(::readlink(name(1).c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "victim");
  EXPECT_EQ(orvtest::read_file(name(3)), "someone else's");
  ::umask(saved_umask);
}

TEST_F(SafeOutput, TemporarySiblingFailuresAndRelease) {
  orvtest::ScopedWorkDir dir;
  // Cleared first, so that the value read afterwards comes from this call and not from an earlier
  // one.
  errno = 0;
  EXPECT_EQ(file_create_temp_sibling("missing/x.png"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_create_temp_sibling(""), nullptr);
  // Every slot taken: the next one is refused until one is given back.
  std::vector<std::string> held;
  // Each sibling that is created holds one of the kOpenTempSlots slots, so this loop uses up the
  // whole table.
  for (int i = 0; i < kOpenTempSlots; ++i) held.push_back(take(file_create_temp_sibling("h.bin")));
  errno = 0;
  EXPECT_EQ(file_create_temp_sibling("h.bin"), nullptr);
  EXPECT_EQ(errno, EMFILE);
  for (const std::string& t : held) {
    EXPECT_TRUE(orvtest::file_exists(t));
    // Removal does two things: it deletes the file and gives its slot back, which is what lets the
    // creation after this loop succeed.
    file_remove_temp(t.c_str());
    EXPECT_FALSE(orvtest::file_exists(t));
  }
  std::string again = take(file_create_temp_sibling("h.bin"));
  EXPECT_TRUE(orvtest::file_exists(again));
  file_remove_temp(again.c_str());
  // Any other path is opened by name.
  FILE* f = file_open_output("plain.bin");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(orvtest::file_exists("plain.bin"));
}

// A program stopped by a fatal error between creating a temporary sibling and replacing
// its target leaves no temporary file behind.
TEST_F(SafeOutputDeath, FatalErrorRemovesHeldTemporaries) {
  orvtest::ScopedWorkDir dir;
  // The statement runs in a child process. Exit code 2 marks a sibling that was never created, so
  // the test cannot pass merely because there was nothing to clean up.
  EXPECT_EXIT(
      {
        char* temp = file_create_temp_sibling("semi.png");
        if (!temp || !orvtest::file_exists(temp)) std::exit(2);
        rt_raise_error("stopped while saving");
      },
      ::testing::ExitedWithCode(1), "stopped while saving");
  // grep exits with 1 when no line matches; 0 would mean that a temporary file was left in the
  // folder.
  EXPECT_EQ(orvtest::run_command("ls -a | grep -q ovlndtmp"), 1);
}

// The test goes by the text of the path: no "lib" folder exists here. A target counts when its
// first component below the working directory is exactly "lib", in that case, after a leading "./"
// or the absolute working directory is taken off. Either separator will do, and a "lib" deeper
// down, as in "./x/lib/a.png", does not count.
TEST_F(SafeOutput, LibTargets) {
  orvtest::ScopedWorkDir dir;
  const std::string cwd = dir.path();
  struct Case {
    std::string path;
    bool lib;
  } cases[] = {
      {"lib", true},          {"lib/a.png", true},         {"lib\\a.png", true},
      {"./lib/a.png", true},  {".\\.\\lib", true},         {cwd + "/lib/a.png", true},
      {cwd + "\\lib\\a.png", true}, {cwd + "/lib", true},  {"lib2/a.png", false},
      {"mylib/a.png", false}, {"./x/lib/a.png", false},    {"LIB/a.png", false},
      {cwd + "/lib2/a.png", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(file_is_lib_target(c.path.c_str()), c.lib) << c.path;
  EXPECT_FALSE(file_is_lib_target(nullptr));
}

TEST_F(SafeOutput, ReadLocksAreByteExactAndBounded) {
  // A path registered twice takes one entry, and empty or null paths take none, hence the count of
  // 1.
  file_register_read_path("a.png");
  file_register_read_path("a.png");
  file_register_read_path("");
  file_register_read_path(nullptr);
  EXPECT_EQ(file_read_lock_count(), 1);
  EXPECT_TRUE(file_is_read_locked("a.png"));
  // Paths are compared as written: another spelling of the same file is not seen as locked, so
  // callers must ask with the very string they registered.
  EXPECT_FALSE(file_is_read_locked("./a.png"));
  EXPECT_FALSE(file_is_read_locked("A.PNG"));
  EXPECT_FALSE(file_is_read_locked(nullptr));
  // "a.png" holds the first slot and f1 to f255 fill the rest of the 256. Registrations from f256
  // on are dropped without an error, and the earlier locks stay in force.
  for (int i = 1; i < 300; ++i) file_register_read_path(("f" + std::to_string(i)).c_str());
  EXPECT_EQ(file_read_lock_count(), kReadLockSlots);
  EXPECT_TRUE(file_is_read_locked("f255"));
  EXPECT_FALSE(file_is_read_locked("f256"));
}

TEST_F(SafeOutputDeath, WritingAReadLockedFileIsFatal) {
  orvtest::ScopedWorkDir dir;
  file_register_read_path("in.png");
  // This call runs in the test process itself, so it must return normally for a path that is not
  // locked.
  file_check_not_read_locked("other.png");
  EXPECT_EXIT(file_check_not_read_locked("in.png"), ::testing::ExitedWithCode(1),
              "Writing to a file already used as input is prohibited");
}

TEST_F(SafeOutput, AtomicReplaceSwapsWholeFile) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("t.png", "old");
  orvtest::write_file("t.ovlndtmp.png", "new contents");
  EXPECT_TRUE(file_replace_atomic("t.ovlndtmp.png", "t.png"));
  EXPECT_EQ(orvtest::read_file("t.png"), "new contents");
  EXPECT_FALSE(orvtest::file_exists("t.ovlndtmp.png"));
  // A missing target directory is not transient: one attempt, temp left for the caller.
  orvtest::write_file("x.tmp", "data");
  // The limit below is half a second in nanoseconds; it shows that the failure is reported at once
  // and not waited out.
  int64_t start = plat_monotonic_ns();
  EXPECT_FALSE(file_replace_atomic("x.tmp", "nodir/x.png"));
  EXPECT_LT(plat_monotonic_ns() - start, 500000000LL);
  // After a failed replace the source file still belongs to the caller, who has to remove it.
  EXPECT_TRUE(orvtest::file_exists("x.tmp"));
  EXPECT_FALSE(file_replace_atomic(nullptr, "a"));
  EXPECT_FALSE(file_replace_atomic("a", nullptr));
}

TEST_F(SafeOutput, FallbackFolderBesideTheTarget) {
  orvtest::ScopedWorkDir dir;
  char reason[512];
  std::string first = take(file_read_lock_fallback_path("semi.png", reason, sizeof reason));
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(temp\d{12}_\d{3}/semi\.png)"))) << first;
  // The call makes the folder as well as naming it, so the returned path can be written to
  // straight away.
  EXPECT_TRUE(orvtest::file_exists(first.substr(0, first.find('/'))));
  orvtest::write_file(first, "taken");
  // The same millisecond may come round again; the next candidate carries "_01" or a
  // later time, never the taken file.
  std::string second = take(file_read_lock_fallback_path("semi.png", reason, sizeof reason));
  EXPECT_NE(second, first);
  EXPECT_TRUE(std::regex_match(second, std::regex(R"(temp\d{12}_\d{3}(_\d\d)?/semi\.png)"))) << second;
  ::mkdir("sub", 0777);
  // The dated folder goes inside the target's own folder, not into the working directory.
  std::string nested = take(file_read_lock_fallback_path("sub/pic.png", reason, sizeof reason));
  EXPECT_TRUE(std::regex_match(nested, std::regex(R"(sub/temp\d{12}_\d{3}/pic\.png)"))) << nested;
  EXPECT_EQ(file_read_lock_fallback_path("", reason, sizeof reason), nullptr);
  EXPECT_STREQ(reason, "locked path missing");
}

TEST_F(SafeOutput, FallbackMessagesForMissingInputs) {
  char reason[512];
  EXPECT_EQ(path_make_fallback_output("", "a", reason, sizeof reason), nullptr);
  EXPECT_STREQ(reason, "fallback base directory missing");
  EXPECT_EQ(path_make_fallback_output(".", "", reason, sizeof reason), nullptr);
  EXPECT_STREQ(reason, "fallback file name missing");
  char name[128];
  // Attempt 0 has no suffix; later attempts add theirs in two digits, as "_99" does below.
  ASSERT_TRUE(path_format_fallback_dir_name(name, sizeof name, 0));
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(temp\d{12}_\d{3})"))) << name;
  ASSERT_TRUE(path_format_fallback_dir_name(name, sizeof name, 99));
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(temp\d{12}_\d{3}_99)"))) << name;
  // The shortest name has 4 + 12 + 1 + 3 = 20 characters and needs 21 bytes with its terminator. A
  // buffer of 10 is refused, with no shortened name passed off as a success.
  EXPECT_FALSE(path_format_fallback_dir_name(name, 10, 0));
}

// Root passes every permission check, so the attempt runs in a child, which as root first
// becomes the unprivileged user nobody.
TEST_F(SafeOutput, FallbackGoesToTempBaseWhenSiblingFails) {
  // The sibling folder cannot be made beside a target whose parent is a plain file (for
  // every user) or a folder without write permission (root writes there all the same).
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("plain", "x");
  ::mkdir("ro", 0555);
  ::mkdir("tmpbase", 0777);
  std::vector<std::string> targets = {"plain/x.png"};
  // As root the folder beside "ro/x.png" would be made after all, and the fallback to the
  // temporary base would never be reached.
  if (!running_as_root()) targets.push_back("ro/x.png");
  for (const std::string& target : targets) {
    // The option is process-wide state, so it is set just for this call and cleared right after
    // it, before the check.
    cmd_option_tempdir((dir.path() + "/tmpbase").c_str());
    char reason[512];
    std::string p = take(file_read_lock_fallback_path(target.c_str(), reason, sizeof reason));
    cmd_option_tempdir(nullptr);
    EXPECT_NE(p.find("/tmpbase/temp"), std::string::npos) << target << ": " << p << " " << reason;
  }
  ::chmod("ro", 0755);
}

TEST_F(SafeOutput, MakeParentDirs) {
  orvtest::ScopedWorkDir dir;
  char reason[256];
  // Only what stands before the last separator is made; the file name itself is left alone.
  EXPECT_TRUE(file_make_parent_dirs("a/b/c/file.png", reason, sizeof reason));
  EXPECT_TRUE(orvtest::file_exists("a/b/c"));
  EXPECT_FALSE(orvtest::file_exists("a/b/c/file.png"));
  EXPECT_TRUE(file_make_parent_dirs("a/b/c/file.png", reason, sizeof reason));  // existing is fine
  EXPECT_TRUE(file_make_parent_dirs("d\\e\\f.png", reason, sizeof reason));
  EXPECT_TRUE(orvtest::file_exists("d/e"));
  // With a trailing slash the file name is empty, so "h" counts as a folder and is made too.
  EXPECT_TRUE(file_make_parent_dirs("g/h/", reason, sizeof reason));
  EXPECT_TRUE(orvtest::file_exists("g/h"));
  EXPECT_TRUE(file_make_parent_dirs((dir.path() + "/abs/x.png").c_str(), reason, sizeof reason));
  EXPECT_TRUE(orvtest::file_exists("abs"));
  // A null path has no parents to make and counts as success.
  EXPECT_TRUE(file_make_parent_dirs(nullptr, reason, sizeof reason));
  orvtest::write_file("plain", "x");
  EXPECT_FALSE(file_make_parent_dirs("plain/sub/x.png", reason, sizeof reason));
  // Only the prefix is compared, as the rest is the system's own error text.
  EXPECT_EQ(std::string(reason).rfind("mkdir error: ", 0), 0u) << reason;
}

TEST_F(SafeOutputDeath, MakeParentDirsOrFailStops) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("plain", "x");
  file_make_parent_dirs_or_fail("ok/dir/x.png");
  EXPECT_TRUE(orvtest::file_exists("ok/dir"));
  EXPECT_EXIT(file_make_parent_dirs_or_fail("plain/sub/x.png"), ::testing::ExitedWithCode(1),
              "SAVEIMAGE failed: mkdir error");
}

TEST_F(SafeOutput, TemporaryFilesAreExclusiveAndPrivate) {
  orvtest::ScopedWorkDir dir;
  // Sends the temporary files into the work folder. The variable is removed again before the
  // checks, so it does not reach later tests.
  setenv("TMPDIR", dir.path().c_str(), 1);
  std::string a = take(file_make_temp_path(".png"));
  std::string b = take(file_make_temp_path(".png"));
  std::string c = take(file_make_temp_path(nullptr));
  unsetenv("TMPDIR");
  EXPECT_NE(a, b);
  for (const auto& p : {a, b}) {
    // The name is "ovl", six varying characters and the suffix as given; a null suffix adds
    // nothing, as the check of c shows.
    EXPECT_TRUE(std::regex_match(p, std::regex(dir.path() + "/ovl[A-Za-z0-9]{6}\\.png"))) << p;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The files already exist when the path is returned, readable and writable by their owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_TRUE(std::regex_match(c, std::regex(dir.path() + "/ovl[A-Za-z0-9]{6}"))) << c;
}

TEST_F(SafeOutput, CopyToStdoutDeletesTheFile) {
  orvtest::ScopedWorkDir dir;
  std::string big(20000, 'x');
  // The letters repeat every 26 bytes, which does not divide a power-of-two buffer size, so a lost
  // or doubled block would shift the pattern and show in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  orvtest::write_file("t.bin", big);
  char reason[256];
  testing::internal::CaptureStdout();
  bool ok = file_copy_to_stdout_and_remove("t.bin", reason, sizeof reason);
  // The capture ends before the first check, so that a failure message goes to the real stdout and
  // not into the compared text.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, big);
  EXPECT_FALSE(orvtest::file_exists("t.bin"));
  EXPECT_FALSE(file_copy_to_stdout_and_remove("missing.bin", reason, sizeof reason));
  EXPECT_STREQ(reason, "temp file reopen error: No such file or directory");
}

// An empty, null or "." folder gives the bare name. A separator is added only where the folder
// does not end in one already, be it a slash or a backslash.
TEST_F(SafeOutput, PathJoinAndBaseName) {
  char buf[64];
  struct Case {
    const char* dir;
    const char* name;
    const char* expect;
  } cases[] = {{".", "n", "n"}, {"", "n", "n"}, {nullptr, "n", "n"}, {"C:\\", "n", "C:\\n"},
               {"dir", "n", "dir/n"}, {"dir/", "n", "dir/n"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(path_join(buf, sizeof buf, c.dir, c.name));
    EXPECT_STREQ(buf, c.expect);
  }
  // "abc/def" needs 8 bytes with its terminator, so 4 are refused.
  EXPECT_FALSE(path_join(buf, 4, "abc", "def"));
  EXPECT_FALSE(path_join(buf, sizeof buf, "a", nullptr));
  EXPECT_STREQ(path_base_name("a/b\\c.png"), "c.png");
  EXPECT_STREQ(path_base_name("c.png"), "c.png");
  EXPECT_STREQ(path_base_name("dir/"), "");
  EXPECT_STREQ(path_base_name(nullptr), "");
}

TEST_F(SafeOutput, AbsolutePaths) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("here.png", "x");
  char real[4096];
  // The work folder may itself be reached through a link, so the expected paths are built from its
  // resolved form.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(take(file_absolute_path("here.png")), std::string(real) + "/here.png");
  // The file need not exist: the leading "./" is dropped and the remainder is joined to the
  // working directory.
  EXPECT_EQ(take(file_absolute_path("./later/none.png")), std::string(real) + "/later/none.png");
  EXPECT_EQ(take(file_absolute_path("/no/such/file")), "/no/such/file");
  // An empty path comes back as an empty string, not as null, which take would have turned into
  // "(null)".
  EXPECT_EQ(take(file_absolute_path("")), "");
  EXPECT_TRUE(file_exists("here.png"));
  EXPECT_FALSE(file_exists("nothere.png"));
  EXPECT_FALSE(file_exists(""));
}

// With three arguments, program name included, a negative n counts back from the end: -1 gives 3 -
// 1 = 2 and -2 gives 1. Zero is the program name, but -3, which would land on it too, is refused
// just like 3.
TEST_F(SafeOutput, ArgumentIndexesWithoutStopping) {
  orvtest::set_arguments({"prog", "one", "two"});
  struct Case {
    int32_t n;
    bool ok;
    int32_t index;
  } cases[] = {{1, true, 1}, {2, true, 2}, {-1, true, 2}, {-2, true, 1}, {0, true, 0}, {3, false, 0}, {-3, false, 0}};
  for (const auto& c : cases) {
    // Both outputs start with values that no case expects, which proves that the call sets them
    // each time: the reason is emptied on success and the index becomes 0 on failure.
    char reason[64] = "x";
    int32_t index = 99;
    EXPECT_EQ(file_resolve_argument_index(c.n, &index, reason, sizeof reason), c.ok) << c.n;
    EXPECT_EQ(index, c.index) << c.n;
    if (c.ok) {
      EXPECT_STREQ(reason, "");
    } else {
      // The message quotes the number as the caller gave it, so -3 appears as "#-3".
      EXPECT_EQ(std::string(reason), "引数 #" + std::to_string(c.n) + " が指定されていません");
    }
  }
}
