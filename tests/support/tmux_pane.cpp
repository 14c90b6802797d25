// The tmux pane of the terminal tests.
#include "support/tmux_pane.h"

#include <unistd.h>

#include <atomic>

#include "support/test_support.h"

namespace orvtest {

namespace {
// Counts the panes of this process; with the process id it gives each socket name its own number,
// so two panes alive at once do not meet on one server.
std::atomic<int> g_sessions{0};

// The text in single quotes for the shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
      // quote added and the string reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
}  // namespace

TmuxPane::TmuxPane(int cols, int rows, const std::string& command)
    : socket_("orvtest-" + std::to_string(getpid()) + "-" + std::to_string(g_sessions++)) {
  ok_ = tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + quoted(command)) == 0;
  if (ok_) {
    tty_ = query("#{pane_tty}");
    ok_ = !tty_.empty();
  }
}

TmuxPane::~TmuxPane() { tmux("kill-server"); }

std::string TmuxPane::query(const std::string& format) {
  std::string out;
  tmux("display -p '" + format + "'", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxPane::capture() {
  std::string out;
  tmux("capture-pane -e -p", &out);
  return out;
}

std::string TmuxPane::capture_when(const std::string& text) {
  std::string out;
  // 100 tries with 50 ms between them make the 5 s. On a timeout the last capture is returned
  // without the text, so callers still have to check it.
  for (int i = 0; i < 100; ++i) {
    out = capture();
    if (out.find(text) != std::string::npos) break;
    usleep(50000);
  }
  return out;
}

bool TmuxPane::send_keys(const std::string& arguments) { return tmux("send-keys " + arguments) == 0; }

int TmuxPane::tmux(const std::string& arguments, std::string* out) {
  return run_command("tmux -L " + socket_ + " " + arguments + " 2>/dev/null", out);
}

}  // namespace orvtest
