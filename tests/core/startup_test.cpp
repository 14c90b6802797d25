// Start-up records: argument copies, executable path, timer and the runtime environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/startup.h"
#include "support/runtime_fixture.h"

namespace {

// Sets or clears environment variables for one test.
void set_env(const char* name, const char* value) {
  // Null removes the variable and "" sets it to empty text, two states the directory lookup has to
  // treat alike.
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

using Startup = orvtest::RuntimeTest;

TEST_F(Startup, ArgvIsCopiedUnchanged) {
  char* argv[] = {const_cast<char*>("p"), const_cast<char*>("\xC0\xFF"), nullptr};
  // The caller owns both the table and each string in it, and frees the strings first. 0xC0 and
  // 0xFF cannot occur in valid UTF-8, so this shows that nothing is validated or converted.
  char** t = rt_argv_to_utf8(2, argv);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t[0], "p");
  EXPECT_STREQ(t[1], "\xC0\xFF");
  EXPECT_NE(t[1], argv[1]);
  for (int i = 0; i < 2; ++i) mem_free(t[i]);
  mem_free(t);
  EXPECT_EQ(rt_argv_to_utf8(-1, argv), nullptr);
  char** none = rt_argv_to_utf8(0, nullptr);  // one zeroed entry
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], nullptr);
  mem_free(none);
  // A null argv with a positive count still gives one separately allocated empty string per entry.
  char** missing = rt_argv_to_utf8(2, nullptr);
  EXPECT_STREQ(missing[1], "");
  mem_free(missing[0]);
  mem_free(missing[1]);
  mem_free(missing);
}

TEST_F(Startup, ExecutablePathAndDirectory) {
  rt_set_executable_path("ignored");
  std::string exe = rt_executable_path();
  // The path comes from the running process, not from the argument, so this check depends on the
  // test binary's name containing "test_core".
  EXPECT_NE(exe.find("test_core"), std::string::npos);
  rt_init_environment();
  const RuntimeEnvironment* env = rt_environment();
  EXPECT_EQ(std::string(env->exe_dir), exe.substr(0, exe.rfind('/')));
  EXPECT_STREQ(env->os_name, "Linux");
  EXPECT_STRNE(env->os_version, "Unknown");
#if defined(__x86_64__)
  EXPECT_STREQ(env->architecture, "x64");
#elif defined(__aarch64__)
  EXPECT_STREQ(env->architecture, "arm64");
#endif
}

TEST_F(Startup, HomeAndTemporaryDirectoryOrder) {
  struct Case {
    const char *userprofile, *homedrive, *homepath, *home, *temp, *tmp, *tmpdir;
    const char *expect_home, *expect_temp;
  };
  // The home directory is USERPROFILE, then HOMEDRIVE joined to HOMEPATH, then HOME, then empty.
  // The third row has a drive without a path, so HOME wins. The temporary directory is TEMP, TMP,
  // TMPDIR, then /tmp; empty values are skipped.
  const Case cases[] = {
      {"/up", "C:", "\\h", "/home/x", "/t1", "/t2", "/t3", "/up", "/t1"},
      {"", "C:", "\\h", "/home/x", "", "/t2", "/t3", "C:\\h", "/t2"},
      {nullptr, "C:", nullptr, "/home/x", nullptr, nullptr, "/t3", "/home/x", "/t3"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, "", nullptr, "", "/tmp"},
  };
  for (const Case& c : cases) {
    set_env("USERPROFILE", c.userprofile);
    set_env("HOMEDRIVE", c.homedrive);
    set_env("HOMEPATH", c.homepath);
    set_env("HOME", c.home);
    set_env("TEMP", c.temp);
    set_env("TMP", c.tmp);
    set_env("TMPDIR", c.tmpdir);
    // The record is a snapshot, so it must be rebuilt after the variables change.
    rt_init_environment();
    EXPECT_STREQ(rt_environment()->home_dir, c.expect_home);
    EXPECT_STREQ(rt_environment()->temp_dir, c.expect_temp);
  }
}

TEST_F(Startup, ElapsedTimeGrows) {
  rt_timer_start();
  double a = rt_elapsed_ms();
  double b = rt_elapsed_ms();
  EXPECT_GE(a, 0.0);
  EXPECT_GE(b, a);
  EXPECT_LT(b, 60000.0);
}
