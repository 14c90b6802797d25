// INPUT's line editor against a real terminal: the test binary runs again as the program of
// a tmux pane (a scenario chosen by the environment, run through the whole start-up), keys
// go in with send-keys, and the screen, the bell hook, the result file and the terminal
// mode that `stty -a` shows afterwards are checked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/options.h"
#include "runtime/core/program.h"
#include "runtime/io/input_statement.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace {

constexpr const char* kScenarioVariable = "ORV_INPUT_SCENARIO";
constexpr const char* kResultVariable = "ORV_INPUT_RESULT";

// The statement of a scenario program: one INPUT, its status and text into the result file.
void write_result(const char* text) {
  if (FILE* f = std::fopen(std::getenv(kResultVariable), "w")) {
    std::fprintf(f, "%s|%s", opt_text(kOptTextInputStatus), text);
    std::fclose(f);
  }
}

const StatementDef kMaxlen[] = {{10, [] {
                                   rt_statement_enter(10);
                                   write_result(input_core("Name", 0, 0, 0, nullptr, 0, 1, 1, 3, 0, 3, 0));
                                 }}};
const StatementDef kPlain[] = {{10, [] {
                                  rt_statement_enter(10);
                                  write_result(input_line("Name"));
                                }}};
const StatementDef kTimeoutZero[] = {{10, [] {
                                        rt_statement_enter(10);
                                        write_result(input_core(nullptr, 1, 0, 1, "dflt", 1, 1, 0, 0, 0, 0, 0));
                                      }}};

int run_scenario(const std::string& name) {
  const StatementDef* statements = name == "maxlen" ? kMaxlen : name == "timeout0" ? kTimeoutZero : kPlain;
  ProgramDef program{{"/tmp/input.bas", "input.bas", "/tmp"}, statements, 1};
  static char arg0[] = "input";
  static char* argv[] = {arg0, nullptr};
  return rt_program_run(program, 1, argv);
}

// When this binary is a pane's program, the scenario runs once everything is initialised,
// and the process ends with the program's exit code before any test.
class ScenarioEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* scenario = std::getenv(kScenarioVariable)) std::exit(run_scenario(scenario));
  }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

std::string self_path() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = 0;
  return path;
}

// Waits until the file holds text (at most 10 s) and returns it.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (orvtest::file_exists(path)) {
      std::string s = orvtest::read_file(path);
      if (!s.empty()) return s;
    }
    usleep(50000);
  }
  return {};
}

class InputTmux : public orvtest::RuntimeWorkDirTest {
 protected:
  // A pane running the scenario (the caller has checked that tmux is installed); afterwards
  // the pane's shell writes the exit code and `stty -a` into "after".
  bool start(const std::string& scenario) {
    const std::string dir = dir_.path();
    const std::string command = "env " + std::string(kScenarioVariable) + "=" + scenario + " " + kResultVariable + "=" +
                                dir + "/result " + self_path() + "; echo exit=$? > " + dir + "/after.tmp; stty -a >> " +
                                dir + "/after.tmp; mv " + dir + "/after.tmp " + dir + "/after; sleep 30";
    pane_ = std::make_unique<orvtest::TmuxPane>(80, 10, command);
    if (!pane_->ok()) return false;
    pane_->tmux("set -g monitor-bell on");
    pane_->tmux("set-hook -g alert-bell 'run-shell \"echo bell >> " + dir + "/bells\"'");
    return true;
  }
  std::string result() { return wait_for_file(dir_.path() + "/result"); }
  std::string after() { return wait_for_file(dir_.path() + "/after"); }
  int bells() {
    std::string b = orvtest::file_exists(dir_.path() + "/bells") ? orvtest::read_file(dir_.path() + "/bells") : "";
    int n = 0;
    for (size_t p = b.find("bell"); p != std::string::npos; p = b.find("bell", p + 1)) ++n;
    return n;
  }
  std::unique_ptr<orvtest::TmuxPane> pane_;
};

TEST_F(InputTmux, MaxlenKeepsThreeRingsOnceAndShowsTheNote) {
  ORVTEST_NEED_PEER(orvtest::have_program("tmux"), "tmux");
  if (!start("maxlen")) GTEST_SKIP() << "tmux could not start a session on this machine (it needs a pseudo-terminal)";
  pane_->capture_when("Name?");
  pane_->send_keys("-l abcd");
  // The note's own closing bracket: the child's test banner above the prompt has others.
  std::string screen = pane_->capture_when("文字です]");
  EXPECT_NE(screen.find("Name?abc [最大3文字です]"), std::string::npos) << screen;
  pane_->send_keys("-l e");
  // tmux's bell hook runs a shell of its own: waited for (at most 5 s), then a moment more
  // for a second bell that must not come.
  for (int i = 0; i < 100 && bells() == 0; ++i) usleep(50000);
  usleep(300000);
  EXPECT_EQ(bells(), 1);
  pane_->send_keys("BSpace");
  for (int i = 0; i < 100 && pane_->capture().find("最大") != std::string::npos; ++i) usleep(50000);
  screen = pane_->capture();
  EXPECT_EQ(screen.find("最大"), std::string::npos) << "a backspace takes the note away: " << screen;
  EXPECT_NE(screen.find("Name?ab"), std::string::npos) << screen;
  pane_->send_keys("-l x");
  pane_->send_keys("Enter");
  EXPECT_EQ(result(), "INPUT|abx");
  std::string mode = after();
  EXPECT_NE(mode.find("exit=0"), std::string::npos) << mode;
}

TEST_F(InputTmux, BackspaceTakesAFamilyEmojiWholeAndArrowsInsertNothing) {
  ORVTEST_NEED_PEER(orvtest::have_program("tmux"), "tmux");
  if (!start("plain")) GTEST_SKIP() << "tmux could not start a session on this machine (it needs a pseudo-terminal)";
  pane_->capture_when("Name?");
  pane_->send_keys("-l a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  pane_->send_keys("BSpace");
  pane_->send_keys("Left");
  pane_->send_keys("Up");
  pane_->send_keys("F5");
  pane_->send_keys("-l b");
  pane_->send_keys("Enter");
  EXPECT_EQ(result(), "INPUT|ab");
}

TEST_F(InputTmux, TimeoutZeroReturnsTheDefault) {
  ORVTEST_NEED_PEER(orvtest::have_program("tmux"), "tmux");
  if (!start("timeout0")) GTEST_SKIP() << "tmux could not start a session on this machine (it needs a pseudo-terminal)";
  EXPECT_EQ(result(), "TIMEOUT|dflt");
  EXPECT_NE(after().find("exit=0"), std::string::npos);
}

TEST_F(InputTmux, CtrlCExits130WithTheTerminalModeBack) {
  ORVTEST_NEED_PEER(orvtest::have_program("tmux"), "tmux");
  if (!start("plain")) GTEST_SKIP() << "tmux could not start a session on this machine (it needs a pseudo-terminal)";
  pane_->capture_when("Name?");
  pane_->send_keys("-l xy");
  usleep(200000);
  pane_->send_keys("C-c");
  std::string mode = after();
  EXPECT_NE(mode.find("exit=130"), std::string::npos) << mode;
  EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
  EXPECT_EQ(mode.find("-icanon"), std::string::npos) << mode;
  EXPECT_NE(mode.find(" echo "), std::string::npos) << mode;
}

}  // namespace
