// Console control: the 256- and 16-colour mappings, colour-mode detection, and the bytes
// COLOR, LOCATE, BEEP, TERM SAVE/RESTORE and the CURSOR query write on a real pseudo-
// terminal (a forked child with its standard streams on the pty), against nothing at all
// on a redirected standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/values.h"
#include "runtime/io/console.h"
#include "runtime/platform/terminal.h"
#include "support/runtime_fixture.h"

namespace {

// Waits (at most 5 s) until a key has been typed into the child's terminal.
void wait_for_key() {
  for (int i = 0; i < 500 && !plat_key_waiting(); ++i) usleep(10000);
}

struct ChildRun {
  std::string output;  // every byte the child wrote to its standard output
  int exit_code = -1;
};

void clear_color_env() {
  unsetenv("COLORTERM");
  unsetenv("WT_SESSION");
  setenv("TERM", "xterm", 1);
}

// Runs body in a child whose stdout (and stdin when on_tty_stdin) is the slave of a new
// pty sized cols x rows. When reply is given, it is typed into the terminal as soon as the
// child asks for the cursor position.
ChildRun run_on_pty(void (*body)(), int cols = 80, int rows = 24, bool tty_stdin = true,
                    const char* reply = nullptr) {
  ChildRun result;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master, TIOCSWINSZ, &ws);
  std::string slave_name = ptsname(master);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    dup2(slave, STDOUT_FILENO);
    if (tty_stdin) {
      dup2(slave, STDIN_FILENO);
    } else {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, STDIN_FILENO);
    }
    con_init_terminal_output();
    con_resolve_color_mode();
    body();
    std::fflush(stdout);
    std::exit(0);  // exit handlers the body registered run here
  }
  bool replied = false;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) result.output.append(buf, static_cast<size_t>(n));
    }
    if (reply && !replied && result.output.find("\033[6n") != std::string::npos) {
      EXPECT_EQ(write(master, reply, std::strlen(reply)), static_cast<ssize_t>(std::strlen(reply)));
      replied = true;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  for (;;) {  // whatever is still buffered in the pty
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  close(master);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Runs body in a child whose stdout is a pipe.
ChildRun run_redirected(void (*body)()) {
  ChildRun result;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    con_init_terminal_output();
    con_resolve_color_mode();
    body();
    std::fflush(stdout);
    std::exit(0);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

using Console = orvtest::RuntimeTest;
using ConsoleDeath = orvtest::RuntimeTest;

TEST_F(Console, Ansi256Mapping) {
  const struct {
    int r, g, b, index;
  } cases[] = {{0, 0, 0, 16},       {255, 255, 255, 231}, {128, 128, 128, 244}, {8, 8, 8, 232},
               {255, 0, 0, 196},    {47, 255, 255, 87},   {47, 0, 0, 233},      {0, 0, 255, 21},
               {95, 135, 175, 109},  {238, 238, 238, 255}};
  for (const auto& c : cases) EXPECT_EQ(con_color_to_ansi256(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

TEST_F(Console, Ansi16Mapping) {
  const struct {
    int r, g, b, background, sgr;
  } cases[] = {{0, 0, 0, 0, 30},       {200, 200, 200, 0, 37}, {255, 255, 255, 1, 107}, {64, 0, 0, 0, 30},
               {255, 0, 0, 0, 91},     {128, 0, 0, 1, 41},     {0, 0, 255, 1, 104},     {128, 128, 128, 0, 90},
               {0, 255, 255, 0, 96}};
  for (const auto& c : cases) {
    EXPECT_EQ(con_color_to_ansi16(c.r, c.g, c.b, c.background), c.sgr) << c.r << "," << c.g << "," << c.b;
  }
}

TEST_F(Console, ComponentNormalisation) {
  const double kInf = 1.0 / 0.0;
  const struct {
    double in;
    int out;
  } cases[] = {{300, 255}, {-5, 0}, {127.9, 127}, {0.99, 0}, {kInf, 255}, {-kInf, 0}, {254.999, 254}};
  for (const auto& c : cases) EXPECT_EQ(con_normalize_component(c.in), c.out) << c.in;
}

TEST_F(ConsoleDeath, NullComponentOnTerminalIsFatal) {
  clear_color_env();
  ChildRun r = run_on_pty(+[] { con_color(1, 1, rt_null_value(), 3, 0, 0, 0, 0); });
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Console, ColorSequencesPerMode) {
  const struct {
    const char* colorterm;
    const char* term;
    int32_t option;
    const char* expected;
  } cases[] = {
      {"truecolor", "xterm", kColorAuto, "\033[38;2;255;0;127m\033[48;2;1;2;3m"},
      {"24bit", "xterm", kColorAuto, "\033[38;2;255;0;127m\033[48;2;1;2;3m"},
      {nullptr, "xterm-256color", kColorAuto, "\033[38;5;198m\033[48;5;16m"},
      {nullptr, "xterm", kColorAuto, "\033[91m\033[40m"},
      {"truecolor", "xterm", kColorAnsi16, "\033[91m\033[40m"},
      {nullptr, "xterm", kColorAnsi256, "\033[38;5;198m\033[48;5;16m"},
      {"truecolor", "xterm", kColorNone, ""},
  };
  static int32_t option;
  for (const auto& c : cases) {
    clear_color_env();
    if (c.colorterm) setenv("COLORTERM", c.colorterm, 1);
    setenv("TERM", c.term, 1);
    option = c.option;
    ChildRun r = run_on_pty(+[] {
      if (option != kColorAuto) con_set_color_option(option);
      con_color(1, 300, -5, 127.9, 1, 1, 2, 3);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, c.expected) << (c.colorterm ? c.colorterm : "-") << " " << c.term << " " << c.option;
  }
  clear_color_env();
}

TEST_F(Console, DetectionAndTermColorAnswer) {
  const struct {
    const char* colorterm;
    const char* wt;
    const char* term;
    int mode;
    double term_color;
  } cases[] = {
      {"TrueColor", nullptr, "xterm", kColorAnsi, 16777216}, {"24bit", nullptr, "xterm-256color", kColorAnsi, 256},
      {"24bit", nullptr, "xterm", kColorAnsi, 16},           {nullptr, "1", "xterm", kColorAnsi, 16777216},
      {nullptr, nullptr, "screen-256color", kColorAnsi256, 256}, {nullptr, nullptr, "xterm-256COLOR", kColorAnsi16, 16},
      {nullptr, nullptr, "vt100", kColorAnsi16, 16},
  };
  for (const auto& c : cases) {
    clear_color_env();
    if (c.colorterm) setenv("COLORTERM", c.colorterm, 1);
    if (c.wt) setenv("WT_SESSION", c.wt, 1);
    setenv("TERM", c.term, 1);
    ChildRun r = run_on_pty(+[] {
      std::printf("%d %.0f %s", con_detect_color_mode(), term_query("COLOR"), var_get_string_constant("__COLOR"));
    });
    static const char* kWords[] = {"ANSI", "ANSI256", "ANSI16", "NONE"};
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d %.0f %s", c.mode, c.term_color, kWords[c.mode]);
    EXPECT_EQ(r.output, expected) << c.term;
  }
  clear_color_env();
  setenv("COLORTERM", "truecolor", 1);
  ChildRun r = run_redirected(+[] {
    std::printf("%d %.0f %s %.0f", con_detect_color_mode(), term_query("COLOR"), var_get_string_constant("__COLOR"),
                term_query("ISATTY"));
  });
  EXPECT_EQ(r.output, "3 0 NONE 0");
  clear_color_env();
}

TEST_F(Console, LocateResetBeepAndWindowSize) {
  clear_color_env();
  ChildRun r = run_on_pty(
      +[] {
        con_locate(0, 5);
        con_locate(10, 3);
        con_locate(500, 900);  // beyond the window: sent as it is under TERMINAL
        con_color_reset();
        beep();
        std::printf("|%.0f %.0f %.0f %.0f", term_query("WIDTH"), term_query("HEIGHT"), term_query("横幅"),
                    term_query("ISATTY"));
      },
      123, 45);
  EXPECT_EQ(r.output, "\033[5;1H\033[3;10H\033[900;500H\033[0m\a|123 45 123 1");
}

TEST_F(Console, RedirectedOutputGetsNoControlBytes) {
  setenv("COLORTERM", "truecolor", 1);
  ChildRun r = run_redirected(+[] {
    con_set_color_option(kColorAnsi);
    con_color(1, rt_null_value(), 1, 2, 1, 4, 5, 6);  // not even checked here
    con_color_reset();
    con_locate(3, 4);
    beep();
    con_flush_if_tty();
    int64_t col = 0, row = 0;
    int32_t status = con_query_cursor(&col, &row);
    std::printf("%d %lld %lld", status, static_cast<long long>(col), static_cast<long long>(row));
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "0 -1 -1");
  clear_color_env();
}

TEST_F(Console, CursorQueryReadsTheTerminalReply) {
  ChildRun r = run_on_pty(+[] {
    int64_t col = 0, row = 0;
    int32_t status = con_query_cursor(&col, &row);
    con_reset_keyboard_at_exit();
    std::printf("|%d %lld %lld", status, static_cast<long long>(col), static_cast<long long>(row));
  }, 80, 24, true, "\033[12;34R");
  EXPECT_EQ(r.output, "\033[6n|1 34 12");
  r = run_on_pty(+[] {
    int64_t col = 0, row = 0;
    std::printf("|%d", con_query_cursor(&col, &row));
  }, 80, 24, true, "\033[0;34R");
  EXPECT_EQ(r.output, "\033[6n|-2");
  r = run_on_pty(+[] {
    int64_t col = 0, row = 0;
    int32_t status = con_query_cursor(&col, &row);
    std::printf("|%d %lld", status, static_cast<long long>(col));
  }, 80, 24, false);
  EXPECT_EQ(r.output, "|0 -1");
}

TEST_F(Console, CursorStoresIntoVariables) {
  ChildRun r = run_on_pty(+[] {
    frame_set_current(frame_new(nullptr));
    int32_t status = con_cursor("cx", "cy");
    std::printf("|%d %.0f %.0f", status, var_get_number("cx"), var_get_number("cy"));
  }, 80, 24, false);
  EXPECT_EQ(r.output, "|0 -1 -1");
}

TEST_F(Console, KeyReadsWithoutWaiting) {
  ChildRun r = run_on_pty(+[] {
    std::printf("[%.0f]", con_inkey_code());  // nothing typed yet
    std::fputs("\033[6n", stdout);             // the parent types "q" when it sees this
    std::fflush(stdout);
    wait_for_key();
    std::printf("[%s]", con_inkey_text());
    std::printf("[%.0f]", con_inkey_code());
    con_reset_keyboard_at_exit();
  }, 80, 24, true, "q");
  EXPECT_EQ(r.output, "[-1]\033[6n[q][-1]");
}

namespace {
// Sets the child's terminal (standard input) to line mode, with or without echo.
void set_line_mode(bool echo) {
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  t.c_lflag |= ICANON;
  if (echo) {
    t.c_lflag |= ECHO;
  } else {
    t.c_lflag &= static_cast<tcflag_t>(~ECHO);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

// Prints the echo (E) and line (L) flags of the child's terminal as they are now.
void print_line_flags() {
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  std::printf("{%s%s}", (t.c_lflag & ECHO) ? "E" : "", (t.c_lflag & ICANON) ? "L" : "");
}
}  // namespace

TEST_F(Console, KeyReadsAndCursorQueryLeaveTheTerminalModeAlone) {
  // Echo and line mode are back after every read; the cursor reply, typed by the terminal
  // while the program is between reads, is not echoed onto the screen.
  ChildRun r = run_on_pty(+[] {
    set_line_mode(true);
    std::printf("[%.0f]", con_inkey_code());
    print_line_flags();
    std::printf("[%s]", con_getchar_text());
    print_line_flags();
    int64_t col = 0, row = 0;
    int32_t status = con_query_cursor(&col, &row);
    std::printf("[%d %lld %lld]", status, static_cast<long long>(col), static_cast<long long>(row));
    print_line_flags();
  }, 80, 24, true, "\033[3;7R");
  EXPECT_EQ(r.output, "[-1]{EL}[]{EL}\033[6n[1 7 3]{EL}");
}

TEST_F(Console, KeysTypedAheadSurviveTheModeSwitches) {
  // "ab" arrives while the terminal is in line mode, without a line end: the first read
  // must still see it, and the key it leaves must still be there for the next read.
  ChildRun r = run_on_pty(+[] {
    set_line_mode(false);
    std::fputs("\033[6n", stdout);  // the parent types "ab" when it sees this
    std::fflush(stdout);
    usleep(200000);  // the keys land in the line buffer
    wait_for_key();
    std::printf("[%s]", con_inkey_text());
    std::printf("[%s]", con_inkey_text());
    std::printf("[%.0f]", con_inkey_code());
    print_line_flags();
  }, 80, 24, true, "ab");
  EXPECT_EQ(r.output, "\033[6n[a][b][-1]{L}");
}

TEST_F(Console, KeysComeFromTheTerminalWhenStdinIsRedirected) {
  // Standard input is /dev/null; the keyboard is the controlling terminal (/dev/tty).
  ChildRun r = run_on_pty(+[] {
    std::fputs("\033[6n", stdout);
    std::fflush(stdout);
    wait_for_key();
    int32_t key = con_read_key();
    int32_t from_stdin = con_read_char();  // not a terminal: the next byte of stdin (its end)
    std::printf("[%d %d]", key, from_stdin);
    con_reset_keyboard_at_exit();
  }, 80, 24, false, "k");
  EXPECT_EQ(r.output, "\033[6n[107 -1]");
}

TEST_F(Console, TermScreenSaveRestore) {
  ChildRun r = run_on_pty(+[] {
    std::printf("<%s>", term_screen("SAVE"));
    std::printf("<%s>", term_screen("保存"));
    std::printf("{%d %s}", rt_recoverable_error()->code, rt_recoverable_error()->command);
    std::printf("<%s>", term_screen("RESTORE"));
    std::printf("<%s>", term_screen("復元"));
    std::printf("<%s>", term_screen("save"));
  });
  EXPECT_EQ(r.output,
            "\033[?1049h\033[2J\033[H<>"
            "<TERM SAVE failed: a screen is already saved / 【TERMエラー】すでに画面が保存されています。>"
            "{1003 TERM}"
            "\033[0m\033[?1049l<>"
            "<TERM RESTORE failed: no screen is saved / 【TERMエラー】保存済みの画面がありません。>"
            "<TERM screen operation requires SAVE or RESTORE / 【TERMエラー】画面操作には SAVE または RESTORE "
            "を指定してください。>");
  r = run_redirected(+[] {
    std::printf("<%s>", term_screen("SAVE"));
    std::printf("{%d %s}", rt_recoverable_error()->code, rt_recoverable_error()->category);
  });
  EXPECT_EQ(r.output,
            "<TERM SAVE requires an interactive terminal / 【TERMエラー】画面の保存には対話型ターミナルが必要です。>"
            "{1003 TERMINAL}");
}

TEST_F(Console, EndingInsideTheAlternateScreenRestoresIt) {
  ChildRun r = run_on_pty(+[] {
    std::atexit(term_restore_screen_at_exit);
    term_screen("SAVE");
    std::fputs("drawing", stdout);
  });
  EXPECT_EQ(r.output, "\033[?1049h\033[2J\033[Hdrawing\033[0m\033[?1049l");
}

TEST_F(ConsoleDeath, LocateAndTermRefusals) {
  EXPECT_EXIT(con_locate(1.5, 1), ::testing::ExitedWithCode(1), "LOCATE requires finite integer X and Y coordinates");
  EXPECT_EXIT(con_locate(1, rt_null_value()), ::testing::ExitedWithCode(1),
              "LOCATE requires finite integer X and Y coordinates");
  EXPECT_EXIT(con_locate(2147483648.0, 1), ::testing::ExitedWithCode(1),
              "LOCATE requires finite integer X and Y coordinates");
  EXPECT_EXIT(term_query("width"), ::testing::ExitedWithCode(1),
              "TERM failed: unsupported key / 【TERM】未対応のキーが指定されました。");
  opt_set_code(kOptLocateMode, 1);
  EXPECT_EXIT(con_locate(0, 5), ::testing::ExitedWithCode(1), "LOCATE coordinates must be at least 1 in STRICT mode");
  EXPECT_EXIT(con_locate(-1e300, 5), ::testing::ExitedWithCode(1),
              "LOCATE coordinates must be at least 1 in STRICT mode");
  opt_set_code(kOptCursorMode, 1);
  EXPECT_EXIT(con_cursor(nullptr, nullptr), ::testing::ExitedWithCode(1), "CURSOR STRICT requires an interactive terminal");
}

TEST_F(ConsoleDeath, StrictLocateOnTerminal) {
  opt_set_code(kOptLocateMode, 1);
  ChildRun r = run_on_pty(+[] { con_locate(81, 1); }, 80, 24);
  EXPECT_EQ(r.exit_code, 1);
  r = run_on_pty(+[] { con_locate(80, 24); }, 80, 24);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "\033[24;80H");
  r = run_redirected(+[] { con_locate(1, 1); });
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Console, ImmediateExitPutsTheKeyboardModeBack) {
  // A key read, and the cursor query's wait for its reply, switch the terminal to
  // unechoed non-canonical mode; a second interrupt inside that wait ends the process
  // without exit handlers, yet the terminal must come back usable.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  std::string slave_name = ptsname(master);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    dup2(slave, STDIN_FILENO);
    rt_install_ctrl_handler();
    con_read_key();
    plat_keyboard_hold();
    raise(SIGINT);
    raise(SIGINT);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  close(slave);
  close(master);
}
