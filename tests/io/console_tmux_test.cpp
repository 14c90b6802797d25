// The console statements against a real terminal emulator: a child writes to the tty of a
// tmux pane, and tmux's own reading of the bytes (capture-pane -e, pane flags) is checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/io/console.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace {

// Runs body in a child whose standard output is the pane's terminal; returns the exit code.
int run_in_pane(const std::string& tty, void (*body)()) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(90);
    dup2(fd, STDOUT_FILENO);
    setenv("COLORTERM", "truecolor", 1);
    con_init_terminal_output();
    con_resolve_color_mode();
    body();
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

using ConsoleTmux = orvtest::RuntimeTest;

TEST_F(ConsoleTmux, ColorLocateWidthAndTheAlternateScreen) {
  ORVTEST_NEED_PEER(orvtest::have_program("tmux"), "tmux");
  orvtest::TmuxPane pane(100, 30);
  if (!pane.ok()) GTEST_SKIP() << "tmux could not start a session on this machine (it needs a pseudo-terminal)";

  ASSERT_EQ(run_in_pane(pane.tty(), +[] {
              con_color(1, 300, -5, 127.9, 0, 0, 0, 0);
              std::fputs("X", stdout);
              con_color_reset();
              con_locate(5, 3);
              std::printf("Y%.0f", term_query("WIDTH"));
            }),
            0);
  std::string screen = pane.capture_when("Y100");
  EXPECT_NE(screen.find("\033[38;2;255;0;127mX"), std::string::npos) << screen;
  size_t row3 = screen.find('\n', screen.find('\n') + 1) + 1;  // third line of the pane
  EXPECT_NE(screen.find("    Y100", row3), std::string::npos) << screen;
  EXPECT_EQ(pane.query("#{alternate_on}"), "0");

  // A program that ends inside the alternate screen leaves the normal screen behind.
  ASSERT_EQ(run_in_pane(pane.tty(), +[] {
              std::atexit(term_restore_screen_at_exit);
              term_screen("SAVE");
              std::fputs("ALT", stdout);
            }),
            0);
  // A marker written after the child's bytes: once it shows, tmux has taken in all of them.
  int fd = open(pane.tty().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string marker = "\033[20;1HDONE";
  ASSERT_EQ(write(fd, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
  close(fd);
  screen = pane.capture_when("DONE");
  EXPECT_EQ(pane.query("#{alternate_on}"), "0");
  EXPECT_EQ(screen.find("ALT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Y100"), std::string::npos) << screen;
}
